// The export options script against the loaded plug-in. There is no MEL interpreter
// here, so the script is read as text: its entry proc, and its option table (one line
// per key: key, default value, label, tool tip).
#include "Harness.h"

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <tuple>
#include <sstream>

namespace {

struct Row {
    std::string key, value, label, annotation;
};

// The string literals of each line between "string $rows[] = {" and "};", in every
// table of the script.
std::vector<Row> tableRows(const std::string& script) {
    std::vector<Row> rows;
    const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
    std::istringstream lines(script);
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (!inTable) {
            inTable = line.find("string $rows[] = {") != std::string::npos;
            continue;
        }
        if (line.find("};") != std::string::npos) {
            inTable = false;
            continue;
        }
        std::vector<std::string> fields;
        for (std::sregex_iterator it(line.begin(), line.end(), literal), end; it != end; ++it)
            fields.push_back((*it)[1]);
        if (fields.size() != 4 || fields[2].empty() || fields[3].empty()) {
            ADD_FAILURE() << "not a row of key, default, label and tool tip: " << line;
            continue;
        }
        rows.push_back({fields[0], fields[1], fields[2], fields[3]});
    }
    return rows;
}

class OptionsScript : public harness::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        script_ = harness::readFile(OSGEXPORT_OPTIONS_SCRIPT);
        ASSERT_FALSE(script_.empty()) << OSGEXPORT_OPTIONS_SCRIPT;
        info_ = standin::findTranslator("OSG");
        ASSERT_TRUE(info_.has_value());
        rows_ = tableRows(script_);
        ASSERT_FALSE(rows_.empty()) << "no option table in the script";
    }

    std::array<bool, 17> flagsAfter(const std::string& options) {
        EXPECT_EQ(exportScene("scene.osg", options).status, MS::kSuccess) << options;
        const OSGTranslator& t = state();
        return {t.texture_repeat_mode, t.generate_tangent_space, t.use_binormal_vector, t.duplicate_coords,
                t.use_short_if_possible, t.copy_textures, t.embed_textures, t.z_up, t.metres, t.keep_hierarchy,
                t.materials, t.animation.enabled, t.pbr_shaders, t.lights, t.realTime.optimize, t.vertex_colors, t.uv_sets};
    }

    // The flags that key sets, found by behaviour: those that differ between an export
    // with "key=0" and one with "key=1". Empty when the parser does not read the key.
    std::vector<std::size_t> flagsSetBy(const std::string& key) {
        const std::array<bool, 17> off = flagsAfter(key + "=0"), on = flagsAfter(key + "=1");
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < off.size(); ++i)
            if (off[i] != on[i] && !impliedBy(key, i)) changed.push_back(i);
        return changed;
    }

    // animation=1 turns keep_hierarchy on with it; its own control stays.
    static bool impliedBy(const std::string& key, std::size_t flag) { return key == "animation" && flag == 9; }

    std::string script_;
    std::optional<standin::TranslatorInfo> info_;
    std::vector<Row> rows_;
};

TEST_F(OptionsScript, IsTheRegisteredOptionsScriptWithTheFourStringEntryProc) {
    // The application sources the script by its file name, then calls the global proc
    // of that name with parent, action, initial settings and result callback.
    EXPECT_EQ(std::filesystem::path(OSGEXPORT_OPTIONS_SCRIPT).filename().string(), info_->optionsScript + ".mel");
    const std::regex proc(R"(global\s+proc\s+(\S+)\s+(\w+)\s*\(([^)]*)\))");
    const std::regex stringParameter(R"(\s*string\s+\$\w+\s*)");
    int found = 0;
    for (std::sregex_iterator it(script_.begin(), script_.end(), proc), end; it != end; ++it) {
        if ((*it)[2] != info_->optionsScript) continue;
        ++found;
        EXPECT_EQ((*it)[1], "int");
        std::vector<std::string> parameters;
        std::istringstream list((*it)[3]);
        for (std::string p; std::getline(list, p, ',');) parameters.push_back(p);
        ASSERT_EQ(parameters.size(), 4u) << (*it)[0];
        for (const std::string& p : parameters) EXPECT_TRUE(std::regex_match(p, stringParameter)) << p;
    }
    EXPECT_EQ(found, 1);
}

TEST_F(OptionsScript, HasOneControlForEachFlagTheParserSets) {
    std::set<std::size_t> reached;
    for (const Row& row : rows_) {
        SCOPED_TRACE(row.key);
        const std::vector<std::size_t> changed = flagsSetBy(row.key);
        ASSERT_EQ(changed.size(), 1u) << "the parser does not read this key as one flag";
        EXPECT_TRUE(reached.insert(changed[0]).second) << "a second control for flag " << changed[0];
    }
    EXPECT_EQ(reached.size(), std::tuple_size<decltype(flagsAfter(""))>::value) << "a flag without a control";
}

TEST_F(OptionsScript, DefaultsAreThoseOfTheRegisteredDefaultOptions) {
    std::map<std::string, std::string> defaults;  // later pairs win, as in the parser
    std::istringstream pairs(info_->defaultOptions);
    for (std::string pair; std::getline(pairs, pair, ';');) {
        const std::string::size_type equals = pair.find('=');
        if (equals != std::string::npos) defaults[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
    std::set<std::string> scriptKeys;
    for (const Row& row : rows_) {
        scriptKeys.insert(row.key);
        // The opt-in keys are not in the registered string: left out, they are off.
        const auto it = defaults.find(row.key);
        EXPECT_EQ(row.value, it == defaults.end() ? "0" : it->second) << row.key;
    }
    for (const auto& [key, value] : defaults) {
        if (!flagsSetBy(key).empty()) {
            EXPECT_EQ(scriptKeys.count(key), 1u) << key << " has no control";
        }
    }
}

}  // namespace
