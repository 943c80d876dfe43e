// Loading, registration, the translator's fixed answers and file identification.
#include "Harness.h"

#include <cstdio>
#include <set>

namespace {

using harness::PluginTest;

class Registration : public PluginTest {};

// Registration must leave exactly one translator in the host, so a second one registered beside
// "OSG" fails the last check.
TEST_F(Registration, LoadRegistersTheTranslatorWithItsNamesAndDefaultOptions) {
    EXPECT_EQ(plugin_->apiVersion(), "600");
    EXPECT_EQ(plugin_->vendor(), "Torvane");
    EXPECT_EQ(plugin_->version(), "3.0");
    std::optional<standin::TranslatorInfo> info = standin::findTranslator("OSG");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->pixmap, "none");
    EXPECT_EQ(info->optionsScript, "osgExportOptions");
    EXPECT_EQ(info->defaultOptions, harness::kDefaultOptions);
    EXPECT_FALSE(info->requiresFullMel);
    EXPECT_EQ(standin::translators().size(), 1u);
}

TEST_F(Registration, UnloadRemovesTheTranslator) {
    // The fixture's translator is let go before the unload, an order that every test here that
    // unloads the plugin keeps.
    translator_.reset();
    EXPECT_EQ(plugin_->unload(), MS::kSuccess);
    EXPECT_FALSE(standin::findTranslator("OSG").has_value());
}

TEST_F(Registration, ExportsTheEntryPointsByTheirCppNamesAndNothingElse) {
    // The dynamic symbol table, as the application's loader sees it.
    const std::string command = std::string("nm -D --defined-only ") + OSGEXPORT_PLUGIN;
    // The -D switch reads the dynamic table and --defined-only drops the symbols the library
    // merely imports, so the set holds only what it offers.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        // The line end goes first, then the text after the last space is taken as the name: "0000
        // T MApiVersion" and its newline give "MApiVersion". On a bare newline npos + 1 wraps to 0
        // and the text becomes empty.
        text.erase(text.find_last_not_of("\r\n") + 1);
        exported.insert(text.substr(text.rfind(' ') + 1));
    }
    // The exit status is checked before the names, so an nm that cannot run is reported with its
    // command and not as missing symbols.
    ASSERT_EQ(pclose(pipe), 0) << command;
    // The sets must be equal, so a lost entry point and a stray export both fail. In the mangled
    // names 16 and 18 are the lengths of the function names, and 7MObject is the one parameter,
    // taken by value.
    EXPECT_EQ(exported, (std::set<std::string>{"MApiVersion", "_Z16initializePlugin7MObject",
                                                "_Z18uninitializePlugin7MObject"}));
}

TEST_F(Registration, FailedRegistrationIsPrintedAndRefusesTheLoad) {
    // The fixture has the plugin loaded already, so it is unloaded first; the fault then meets the
    // registration of the fresh load below.
    translator_.reset();
    plugin_->unload();
    standin::injectFault("MFnPlugin::registerFileTranslator");
    testing::internal::CaptureStderr();
    EXPECT_THROW(standin::Plugin::load(OSGEXPORT_PLUGIN), standin::LoadError);
    const std::string errors = testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the start, so this asks for a prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(errors.rfind("FAILED to load plugin: ", 0), 0u) << errors;
    EXPECT_FALSE(standin::findTranslator("OSG").has_value());
}

TEST_F(Registration, FailedDeregistrationGoesBackSilently) {
    translator_.reset();
    // The fault is set while the plugin is still loaded, so it hits the deregistration inside
    // unload(), whose failure must come back as a status with both streams empty.
    standin::injectFault("MFnPlugin::deregisterFileTranslator");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(plugin_->unload(), MS::kFailure);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Registration, FixedAnswersToTheHost) {
    EXPECT_FALSE(translator().haveReadMethod());
    EXPECT_TRUE(translator().haveWriteMethod());
    EXPECT_EQ(translator().defaultExtension(), "osg");
    EXPECT_EQ(translator().filter(), "*.osg");
}

struct IdentifyCase {
    const char* path;
    MPxFileTranslator::MFileKind kind;
};
// GoogleTest finds this by argument-dependent lookup and shows the path for a case; without it the
// struct would be printed as raw bytes.
void PrintTo(const IdentifyCase& c, std::ostream* out) { *out << '"' << c.path << '"'; }

// PluginTest already brings GoogleTest's Test base, so only the parameter interface is added;
// TestWithParam would bring that base a second time.
class IdentifyFile : public PluginTest, public testing::WithParamInterface<IdentifyCase> {};

TEST_P(IdentifyFile, AnswersByTheNameEndingAndSaysSoOnStandardError) {
    MFileObject file;
    file.setFullName(GetParam().path);
    const char bytes[] = "#Ascii Scene";  // the contents play no part
    testing::internal::CaptureStderr();
    EXPECT_EQ(translator().identifyFile(file, bytes, sizeof bytes), GetParam().kind);
    // The message is expected to carry the name as the file object gives it, not the path the case
    // sets.
    const std::string name = file.name().asChar();
    const char* answer = GetParam().kind == MPxFileTranslator::kCouldBeMyFileType ? " kCouldBeMyFileType" : " kNotMyFileType";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: The file " + name + answer + "\n");
}

// Case does not matter, but something must stand before the ending: "/x.osg/.osg" is refused, its
// directory counting for nothing. "scene.osg.bak" shows that the ending must be the last one.
INSTANTIATE_TEST_SUITE_P(Names, IdentifyFile,
                         testing::Values(IdentifyCase{"/scenes/scene.osg", MPxFileTranslator::kCouldBeMyFileType},
                                         IdentifyCase{"SCENE.OSG", MPxFileTranslator::kCouldBeMyFileType},
                                         IdentifyCase{"Scene.Osg", MPxFileTranslator::kCouldBeMyFileType},
                                         IdentifyCase{"a.osg", MPxFileTranslator::kCouldBeMyFileType},
                                         IdentifyCase{"/x.osg/.osg", MPxFileTranslator::kNotMyFileType},
                                         IdentifyCase{"osg", MPxFileTranslator::kNotMyFileType},
                                         IdentifyCase{"", MPxFileTranslator::kNotMyFileType},
                                         IdentifyCase{"scene.osgt", MPxFileTranslator::kNotMyFileType},
                                         IdentifyCase{"scene.ive", MPxFileTranslator::kNotMyFileType},
                                         IdentifyCase{"scene.osg.bak", MPxFileTranslator::kNotMyFileType}));

}  // namespace
