// osghost convert: many inputs, several exports at once, each an osghost of its own;
// where their outputs go, its report, its skipping of what is up to date, its shards,
// its manifest and its stop.
#include "osghost/read_back.h"
#include "tool_test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

const std::string kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// An OBJ model of n triangles side by side.
std::string triangles(int n) {
    // Each triangle has three vertices of its own, and OBJ counts from 1, so triangle i uses 3i+1
    // to 3i+3: the second one is "f 4 5 6". Tests give each model a different n and read the count
    // back from an output to tell which input it was made from.
    std::string text;
    for (int i = 0; i < n; ++i) text += "v " + std::to_string(i) + " 0 0\nv " + std::to_string(i) + " 1 0\nv " +
                                       std::to_string(i) + " 0 1\n";
    for (int i = 0; i < n; ++i)
        text += "f " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " " + std::to_string(3 * i + 3) + "\n";
    return text;
}

// An OBJ model with one textured triangle, its material in `mtl`, the image `image`.
std::string texturedTriangle(const std::string& mtl) {
    // The library must define a material called m, since that is the name the face asks for. The
    // library's name is taken relative to the model.
    return "mtllib " + mtl + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl m\nf 1/1 2/2 3/3\n";
}

// n one-triangle models in dir/in, the third of them broken when broken is set.
void writeModels(const TempDir& dir, int n, bool broken) {
    // The broken model is always m2, so n must be at least 3 for it to exist. Its vertex lacks a
    // coordinate and its face uses vertices that are not there.
    fs::create_directories(dir.file("in"));
    for (int i = 0; i < n; ++i)
        writeText(dir.file("in/m" + std::to_string(i) + ".obj"), broken && i == 2 ? "v 0 0\nf 1 9 9\n" : kTriangle);
}

// A FIFO that nobody reads, or with `reader` one the test holds open for reading. A
// writer still waiting in its open after `patience` seconds is let go (the FIFO is
// opened for reading and closed): a test of a writer that should not wait fails
// instead of hanging.
class UnreadFifo {
public:
    UnreadFifo(const std::string& path, bool reader, double patience) {
        if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make the FIFO " + path);
        // Without O_NONBLOCK this open would itself wait for a writer. The descriptor is kept
        // until the destructor, so a writer opening the FIFO meanwhile finds a reader.
        if (reader) reader_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The path is captured by value, because the thread runs on after the constructor has
        // returned and its argument may be gone.
        watch_ = std::thread([this, path, patience] {
            std::unique_lock<std::mutex> lock(mutex_);
            // Returns as soon as the destructor sets over_. Only when the patience runs out with
            // over_ still false does the thread go on to open the FIFO.
            if (ended_.wait_for(lock, std::chrono::duration<double>(patience), [this] { return over_; })) return;
            // A reader's open is what lets a writer blocked in its own open proceed. This one does
            // not block either, so the thread ends even when no writer is waiting.
            const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) close(fd);
        });
    }
    ~UnreadFifo() {
        {
            // The flag is set under the mutex so that the waiting thread cannot miss it between
            // testing it and going to sleep.
            std::lock_guard<std::mutex> lock(mutex_);
            over_ = true;
        }
        ended_.notify_all();
        // The thread uses this object's members and must end before they go; destroying a
        // std::thread that is still joinable would end the program.
        watch_.join();
        if (reader_ >= 0) close(reader_);
    }
    // The thread holds a pointer to this object, so the object must stay where it was made.
    UnreadFifo(const UnreadFifo&) = delete;
    UnreadFifo& operator=(const UnreadFifo&) = delete;

private:
    int reader_ = -1;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool over_ = false;
    std::thread watch_;
};

// Splits at newlines and drops them. A last line without a newline still counts, and an empty text
// gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A JSON value as RFC 8259 has it, read strictly: enough to tell that a report line is
// JSON and to read its fields.
struct Json {
    // Null is also what a lookup of a missing field gives, so kind alone cannot tell a field that
    // is null from one that is absent; has() can.
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    double number = 0;
    std::string text;  // a string's, as UTF-8
    std::vector<Json> items;
    // Kept as a list in the order of the text, not as a map, so a test can compare the order of
    // the fields of two rows.
    std::vector<std::pair<std::string, Json>> members;

    // A missing key gives a shared null value instead of failing, so chained lookups such as
    // row["phases_ms"]["import"] need no checks between them. Where a key is repeated the first
    // one counts.
    const Json& operator[](const std::string& key) const {
        static const Json missing;
        for (const auto& [name, value] : members)
            if (name == key) return value;
        return missing;
    }
    bool has(const std::string& key) const {
        for (const auto& member : members)
            if (member.first == key) return true;
        return false;
    }
};

// A recursive descent over the text: read() looks at the next character and calls the function for
// that kind of value, and at_ moves past whatever was accepted. After a false return at_ may stand
// anywhere, so a failure ends the whole document.
class JsonReader {
public:
    // Only a reference to the text is kept, so the string must outlive the reader.
    explicit JsonReader(const std::string& text) : s_(text) {}
    std::optional<Json> document() {
        Json value;
        if (!read(value)) return std::nullopt;
        blanks();
        // Anything but blanks after the value refuses the document, so two objects on one report
        // line do not pass as one.
        if (at_ != s_.size()) return std::nullopt;
        return value;
    }

private:
    void blanks() {
        while (at_ < s_.size() && std::strchr(" \t\n\r", s_[at_])) ++at_;
    }
    // Moves on only when the whole word matches. For "nullx" it accepts the first four letters,
    // and the caller then refuses the x, where a comma, a closing bracket or the end must be.
    bool literal(const char* word) {
        const std::size_t n = std::strlen(word);
        if (s_.compare(at_, n, word) != 0) return false;
        at_ += n;
        return true;
    }
    // One UTF-8 sequence at at_, copied to out; false when the bytes are none.
    bool utf8(std::string& out) {
        // Past the end it gives 0, which is no continuation byte, so a sequence cut off by the end
        // of the text is refused without reading beyond it.
        const auto byte = [&](std::size_t i) { return i < s_.size() ? static_cast<unsigned char>(s_[i]) : 0u; };
        const unsigned lead = byte(at_);
        // The lead byte gives the length. Continuation bytes, 0xc0 and 0xc1 (which could only
        // begin overlong forms) and anything above 0xf4 give 0 and are refused.
        std::size_t n = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                                    : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
        if (n == 0) return false;
        // The mask keeps the lead byte's payload: 0x1f for two bytes, 0x0f for three, 0x07 for
        // four. For c3 a9 that is 3, and the loop makes it 3 << 6 | 0x29, which is 0xe9.
        unsigned code = n == 1 ? lead : lead & (0x3f >> (n - 1));
        for (std::size_t i = 1; i < n; ++i) {
            if ((byte(at_ + i) & 0xc0) != 0x80) return false;
            code = code << 6 | (byte(at_ + i) & 0x3f);
        }
        // Refuses three and four byte forms of codes that fit in fewer bytes, codes above 0x10ffff
        // and surrogates: e0 80 80, for example, decodes to 0. Two byte forms need no such test,
        // as a lead of 0xc2 or more gives at least 0x80.
        if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10ffff)) || (code >= 0xd800 && code <= 0xdfff))
            return false;
        out.append(s_, at_, n);
        at_ += n;
        return true;
    }
    bool string(std::string& out) {
        // The caller must have made sure that at_ is inside the text, since the character is read
        // without a check.
        if (s_[at_++] != '"') return false;
        while (at_ < s_.size() && s_[at_] != '"') {
            const unsigned char c = static_cast<unsigned char>(s_[at_]);
            // JSON wants control characters escaped, so a raw tab in a name makes the report line
            // invalid.
            if (c < 0x20) return false;
            if (c != '\\') {
                if (!utf8(out)) return false;
                continue;
            }
            // Steps over the backslash and takes the character after it, or 0 when the text ends
            // there. The test of e further down is needed because strchr finds the terminating
            // null when asked for 0.
            const char e = ++at_ < s_.size() ? s_[at_++] : 0;
            if (e == 'u') {
                if (at_ + 4 > s_.size()) return false;
                const unsigned code = std::stoul(s_.substr(at_, 4), nullptr, 16);
                at_ += 4;
                if (code >= 0xd800 && code <= 0xdfff) return false;  // not written by the report
                if (code < 0x80) out += static_cast<char>(code);
                else if (code < 0x800) out += {static_cast<char>(0xc0 | code >> 6), static_cast<char>(0x80 | (code & 0x3f))};
                else out += {static_cast<char>(0xe0 | code >> 12), static_cast<char>(0x80 | ((code >> 6) & 0x3f)),
                             static_cast<char>(0x80 | (code & 0x3f))};
            } else if (const char* plain = std::strchr("\"\\/bfnrt", e); e && plain) {
                // The two strings list the escapes in the same order, so a position in one is the
                // position in the other: n stands at 5, and so does the newline.
                out += "\"\\/\b\f\n\r\t"[plain - "\"\\/bfnrt"];
            } else {
                return false;
            }
        }
        // Steps over the closing quote. When the loop ended because the text did, at_ equals the
        // size and the unclosed string is refused.
        return at_++ < s_.size();
    }
    bool read(Json& value) {
        blanks();
        if (at_ >= s_.size()) return false;
        const char c = s_[at_];
        if (c == '{' || c == '[') {
            value.kind = c == '{' ? Json::Object : Json::Array;
            ++at_;
            blanks();
            // An empty object or array is accepted only here. After a comma the loop insists on
            // another item, so "[1,]" is refused.
            if (at_ < s_.size() && s_[at_] == (c == '{' ? '}' : ']')) return ++at_, true;
            for (;;) {
                Json item;
                if (c == '{') {
                    std::string key;
                    blanks();
                    if (at_ >= s_.size() || !string(key)) return false;
                    blanks();
                    // The conditions run from left to right: the end of the text, then the colon,
                    // then the value, which is read only once the colon has been passed.
                    if (at_ >= s_.size() || s_[at_++] != ':' || !read(item)) return false;
                    value.members.emplace_back(key, item);
                } else {
                    if (!read(item)) return false;
                    value.items.push_back(item);
                }
                blanks();
                if (at_ >= s_.size()) return false;
                const char next = s_[at_++];
                if (next == (c == '{' ? '}' : ']')) return true;
                if (next != ',') return false;
            }
        }
        // The kind is set first and the result is that of string(), so a malformed string still
        // makes the value fail.
        if (c == '"') return value.kind = Json::String, string(value.text);
        // The kind needs no setting, as a new Json starts as Null.
        if (literal("null")) return true;
        // Only the kind is recorded; which of the two words it was is not kept.
        if (literal("true") || literal("false")) return value.kind = Json::Bool, true;
        // The JSON grammar allows no plus sign, no leading zero and no bare point. In "01" only
        // the 0 matches, and the caller then refuses the 1.
        static const std::regex number(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
        std::smatch match;
        // A short piece is enough for a number and spares copying the rest of a long line each
        // time. The flag ties the match to the start of that piece.
        const std::string rest = s_.substr(at_, 40);
        if (!std::regex_search(rest, match, number, std::regex_constants::match_continuous)) return false;
        value.kind = Json::Number;
        value.number = std::stod(match.str());
        at_ += match.length();
        return true;
    }

    const std::string& s_;
    std::size_t at_ = 0;
};

// The report's lines, each parsed; a line that is not JSON fails the test.
std::vector<Json> reportRows(const std::string& path) {
    std::vector<Json> rows;
    for (const std::string& line : lines(readFile(path))) {
        std::optional<Json> row = JsonReader(line).document();
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return nothing.
        // A bad line is also left out of the rows, so the count a test checks is wrong too.
        EXPECT_TRUE(row && row->kind == Json::Object) << "not a JSON object: " << line;
        if (row) rows.push_back(*row);
    }
    return rows;
}

// Gives a reference into rows, which must therefore outlive it. Where an input has several rows
// the first is given. With none the test is marked as failed and a null value returned, so the
// caller can go on reading fields.
const Json& rowOf(const std::vector<Json>& rows, const std::string& input) {
    static const Json none;
    for (const Json& row : rows)
        if (row["input"].text == input) return row;
    ADD_FAILURE() << "no report row for " << input;
    return none;
}

// Removes a folder however deep, by descriptors: remove_all goes by paths, which a deep
// tree makes too long.
void removeTree(int parent, const char* name) {
    // O_NOFOLLOW keeps a symbolic link to a folder from being entered, so nothing outside the tree
    // is removed.
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // fdopendir takes the descriptor over: closedir closes it, and until then it still serves as
    // the base for unlinkat. Each call names a single component, so the length of the whole path
    // does not matter. Plain unlinkat refuses a folder, and that refusal is what leads into the
    // next level down.
    if (DIR* folder = fd < 0 ? nullptr : fdopendir(fd)) {
        while (const dirent* entry = readdir(folder))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 &&
                unlinkat(fd, entry->d_name, 0) != 0)
                removeTree(fd, entry->d_name);
        closedir(folder);
    }
    // The folder can go only now that it is empty. For a name that could not be opened this is
    // simply tried and its failure ignored.
    unlinkat(parent, name, AT_REMOVEDIR);
}

// A file that is missing or cannot be read back counts as 0 triangles, so a comparison with the
// expected number fails instead of the test crashing on an empty optional.
std::size_t trianglesIn(const std::string& path) {
    const std::optional<SceneFileSummary> file = readBack(path);
    return file ? file->triangles : 0;
}

TEST(OsghostConvert, AFolderConvertsWithAReportLinePerInputAndAFailureAmongThem) {
    TempDir dir;
    writeModels(dir, 5, true);
    const RunResult run = runOsghost({"convert", "--jobs", "3", "--format", "osgt", "--report", "report.jsonl",
                                      "--output-dir", "out", "in"},
                                     dir.path());
    // Exit code 1 says that the run was carried through and some input failed; the tests below
    // expect 2 where it is refused before any export.
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(run.out, "osghost: converted 4, up to date 0, failed 1\n");
    EXPECT_TRUE(contains(run.err, "m2.obj")) << run.err;
    const std::vector<Json> report = reportRows(dir.file("report.jsonl"));
    ASSERT_EQ(report.size(), 5u);
    int failed = 0;
    // Rows are told apart by their status and not by their position, as three exports run at once.
    for (const Json& row : report) {
        if (row["status"].text == "failed") {
            ++failed;
            EXPECT_EQ(row["input"].text, "in/m2.obj");
            // The message must begin with the program and the input, so that it makes sense when
            // read without the rest of the row.
            EXPECT_EQ(row["message"].text.rfind("osghost: in/m2.obj: ", 0), 0u) << row["message"].text;
            continue;
        }
        EXPECT_EQ(row["status"].text, "converted");
        EXPECT_EQ(row["exit_code"].number, 0);
        EXPECT_EQ(row["triangles"].number, 1);
        const std::string output = row["output"].text;
        EXPECT_EQ(trianglesIn(dir.file(output)), 1u) << output;
        EXPECT_TRUE(fs::exists(dir.file(output + ".log"))) << "each export keeps its own log";
    }
    EXPECT_EQ(failed, 1);
    // A failed export leaves no file under the output's name that could be taken for a result.
    EXPECT_FALSE(fs::exists(dir.file("out/m2.osgt")));
}

// The plug-in and the output format's OpenSceneGraph plug-ins are loaded once for the
// run, not once an export: the dynamic loader, told to name each library it starts,
// names each of them once among all the run's processes.
TEST(OsghostConvert, LoadsThePluginAndTheFormatsPluginsOnceForAllExports) {
    TempDir dir;
    writeModels(dir, 4, false);
    fs::create_directories(dir.file("ld"));
    ::setenv("LD_DEBUG", "files", 1);
    ::setenv("LD_DEBUG_OUTPUT", dir.file("ld/trace").c_str(), 1);
    // The processes convert starts inherit the variables set above. They are unset right after the
    // run so that programs started later are not traced.
    const RunResult run = runOsghost({"convert", "--jobs", "2", "--output-dir", "out", "in"}, dir.path());
    ::unsetenv("LD_DEBUG");
    ::unsetenv("LD_DEBUG_OUTPUT");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, int> started;
    // The loader writes one trace for each process, adding the process number to the name given,
    // so the counts are summed over all files in the folder.
    for (const auto& entry : fs::directory_iterator(dir.file("ld"))) {
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            for (const char* library : {"/osgExport.so", "/osgdb_osg.so", "/osgdb_serializers_osg.so"})
                if (contains(line, "calling init: ") && contains(line, library)) ++started[library];
    }
    // A library that does not appear in the traces reads as 0 from the map, so the test also fails
    // when it was not loaded at all.
    for (const char* library : {"/osgExport.so", "/osgdb_osg.so", "/osgdb_serializers_osg.so"})
        EXPECT_EQ(started[library], 1) << library;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(trianglesIn(dir.file("out/m" + std::to_string(i) + ".osgb")), 1u);
}

// Outputs mirror the input folders; a name two inputs still share is the first's, and
// the second is a failure that names the first, decided before any export starts (so
// that --jobs cannot have two exports write one file).
TEST(OsghostConvert, InputsThatShareANameKeepEveryResult) {
    TempDir dir;
    fs::create_directories(dir.file("c/a"));
    fs::create_directories(dir.file("c/b"));
    // The three models named x.obj have 1, 2 and 3 triangles, so each output tells which of them
    // it came from.
    writeText(dir.file("c/a/x.obj"), triangles(1));
    writeText(dir.file("c/b/x.obj"), triangles(2));
    writeText(dir.file("c/x.obj"), triangles(3));
    fs::copy_file(modelPath("shaded_cube.ma"), dir.file("c/x.ma"));  // its output is out/x.osgb too
    // Two lines ask for the same output. The third names none, so it goes to out/x.osgb, which the
    // folder's own c/x.obj and c/x.ma will want as well.
    writeText(dir.file("list.txt"), "c/a/x.obj same.osgb\nc/b/x.obj same.osgb\nc/x.obj\n");
    const RunResult run = runOsghost({"convert", "--jobs", "4", "--report", "r.jsonl", "--output-dir", "out",
                                      "--manifest", "list.txt", "c"},
                                     dir.path());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(trianglesIn(dir.file("out/a/x.osgb")), 1u);
    EXPECT_EQ(trianglesIn(dir.file("out/b/x.osgb")), 2u);
    EXPECT_EQ(trianglesIn(dir.file("out/x.osgb")), 3u) << "the manifest's line comes first";
    EXPECT_EQ(trianglesIn(dir.file("same.osgb")), 1u);
    const std::vector<Json> rows = reportRows(dir.file("r.jsonl"));
    // Three rows from the manifest and four from the folder c.
    ASSERT_EQ(rows.size(), 7u);
    struct Refused {
        const char* input;
        const char* output;
        const char* first;
    };
    std::size_t refused = 0;
    // c/x.obj is refused by itself: it comes once from the manifest, where it takes out/x.osgb,
    // and again from the folder.
    for (const Refused& r : {Refused{"c/b/x.obj", "same.osgb", "c/a/x.obj"}, Refused{"c/x.ma", "out/x.osgb", "c/x.obj"},
                             Refused{"c/x.obj", "out/x.osgb", "c/x.obj"}}) {
        for (const Json& row : rows) {
            // An input can have two rows here, one converted and one refused, so both the name and
            // the status have to match.
            if (row["input"].text != r.input || row["status"].text != "failed") continue;
            ++refused;
            EXPECT_EQ(row["output"].text, r.output);
            EXPECT_TRUE(contains(row["message"].text, std::string("is taken by ") + r.first)) << row["message"].text;
            EXPECT_EQ(row["exit_code"].kind, Json::Null) << "no export was started";
        }
    }
    EXPECT_EQ(refused, 3u) << readFile(dir.file("r.jsonl"));
    // The four results are same.osgb, out/x.osgb, out/a/x.osgb and out/b/x.osgb.
    EXPECT_TRUE(contains(run.out, "converted 4, up to date 0, failed 3")) << run.out;
}

// A report that is what the run reads or writes, or that cannot be written, stops the
// run before anything is written; a FIFO is refused, not waited on.
TEST(OsghostConvert, AReportThatCannotBeUsedStopsTheRunBeforeAnyWork) {
    struct Case {
        // name labels the case, report is the path given to --report relative to the test's
        // folder, and said must appear in the error. The run log is written with a leading "./" to
        // show that the same file is recognised under another spelling.
        const char* name;
        const char* report;
        const char* said;
    } cases[] = {{"an input", "in/m0.obj", "is the input in/m0.obj"},
                 {"the manifest", "list.txt", "is the manifest"},
                 {"an output", "out/m1.osgb", "is the output of in/m1.obj"},
                 {"a run log", "./out/m1.osgb.log", "is the run log of in/m1.obj"},
                 {"a FIFO", "fifo", "a FIFO, not a regular file"},
                 {"a FIFO with a reader", "read", "a FIFO, not a regular file"},
                 {"in a missing folder", "missing/r.jsonl", "No such file or directory"},
                 {"a folder", "in", "Is a directory"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so the checks on untouched files cannot be met or spoilt
        // by the case before.
        TempDir dir;
        writeModels(dir, 2, false);
        writeText(dir.file("list.txt"), "in/m1.obj\n");
        const std::string earlierOutput = "an earlier output";
        fs::create_directories(dir.file("out"));
        // Put there beforehand so that a report opened for writing on this path would show as a
        // lost text.
        writeText(dir.file("out/m1.osgb"), earlierOutput);
        // Both exist in every case, though only two use them. Opening "fifo" for writing would
        // wait for a reader; opening "read" would succeed at once, so it shows that the kind of
        // file is what gets it refused. Ten seconds is when a waiting writer is let go.
        const UnreadFifo fifo(dir.file("fifo"), false, 10), read(dir.file("read"), true, 10);
        const RunResult run =
            runOsghost({"convert", "--report", c.report, "--manifest", "list.txt", "--output-dir", "out", "in"}, dir.path());
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_TRUE(contains(run.err, c.said)) << run.err;
        EXPECT_EQ(readFile(dir.file("in/m0.obj")), kTriangle);
        EXPECT_EQ(readFile(dir.file("list.txt")), "in/m1.obj\n");
        EXPECT_EQ(readFile(dir.file("out/m1.osgb")), earlierOutput);
        // m0 is an ordinary input with nothing against it, so its missing output shows that no
        // export was started.
        EXPECT_FALSE(fs::exists(dir.file("out/m0.osgb")));
    }
}

// TMPDIR that names no folder: convert says so and uses /tmp.
TEST(OsghostConvert, ATmpdirThatIsNoFolderFallsBackToTmp) {
    TempDir dir;
    writeModels(dir, 1, false);
    const char* saved = std::getenv("TMPDIR");
    // The text is copied because setenv may invalidate the pointer that getenv returned. After
    // that, saved serves only to tell whether the variable was set.
    const std::string kept = saved ? saved : "";
    ASSERT_EQ(setenv("TMPDIR", dir.file("missing").c_str(), 1), 0);
    const RunResult run = runOsghost({"convert", "--output-dir", "out", "in"}, dir.path());
    if (saved) setenv("TMPDIR", kept.c_str(), 1);
    else unsetenv("TMPDIR");
    // Falling back is a warning, not a failure: the run ends with 0 and the model converts.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "TMPDIR is \"" + dir.file("missing") + "\", which is no folder")) << run.err;
    EXPECT_EQ(trianglesIn(dir.file("out/m0.osgb")), 1u);
}

// An entry of the folders that cannot be read is a failed row naming it, and every other
// model converts; an input with nothing to convert stops the run.
TEST(OsghostConvert, WhatCannotBeReadIsAFailureAndNothingToConvertIsRefused) {
    TempDir dir;
    writeModels(dir, 3, false);
    // A folder whose path is longer than the system takes: the walk cannot look into it.
    std::string deep = "in/deep";
    // The tree is built level by level from descriptors, as its full path could not be handed to a
    // system call. 22 names of 200 characters and their slashes make 4422, more than the 4096 that
    // Linux takes, while each name stays below the limit of 255.
    fs::create_directories(dir.file(deep));
    const int root = open(dir.file(deep).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    int at = root;
    const std::string level(200, 'd');
    for (int i = 0; i < 22; ++i) {
        ASSERT_EQ(mkdirat(at, level.c_str(), 0755), 0);
        const int inner = openat(at, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The outer descriptor is closed before the check, so a failure here does not leave it
        // open.
        close(at);
        ASSERT_GE(inner, 0);
        at = inner;
    }
    close(at);
    // Lies beside the two unreadable entries; its output shows that the walk carries on past them.
    writeText(dir.file("in/z.obj"), kTriangle);
    // A folder that cannot be opened (not so for root, who opens every folder).
    fs::create_directories(dir.file("in/locked"));
    writeText(dir.file("in/locked/l.obj"), kTriangle);
    chmod(dir.file("in/locked").c_str(), 0);
    // Root may read the folder whatever its mode, so the test asks what holds for the current user
    // and bases the expected count on that.
    const bool lockedFails = access(dir.file("in/locked").c_str(), R_OK) != 0;

    const RunResult run = runOsghost({"convert", "--report", "r.jsonl", "--output-dir", "out", "in"}, dir.path());
    // The mode is restored straight after the run so that the folder can be emptied when the test
    // ends.
    chmod(dir.file("in/locked").c_str(), 0755);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    for (const char* output : {"out/m0.osgb", "out/m1.osgb", "out/m2.osgb", "out/z.osgb"})
        EXPECT_EQ(trianglesIn(dir.file(output)), 1u) << output;
    std::size_t failedRows = 0;
    for (const Json& row : reportRows(dir.file("r.jsonl"))) {
        if (row["status"].text != "failed") continue;
        ++failedRows;
        // The rows are told apart by the start of the path, as the test does not say at which
        // level the walk gives up.
        const bool tooLong = row["input"].text.rfind("in/deep/" + level, 0) == 0;
        EXPECT_TRUE(tooLong || row["input"].text == "in/locked") << row["input"].text;
        EXPECT_TRUE(contains(row["message"].text, tooLong ? "File name too long" : "Permission denied"))
            << row["message"].text;
    }
    // Where the locked folder can be read after all, only the deep one fails.
    EXPECT_EQ(failedRows, lockedFails ? 2u : 1u);
    EXPECT_TRUE(contains(run.err, "File name too long")) << run.err;
    // Done here by descriptors, while the folder still exists, because removal by path fails at
    // this depth.
    removeTree(AT_FDCWD, dir.file(deep).c_str());

    struct Nothing {
        const char* name;
        std::vector<std::string> args;
        const char* said;
    } nothing[] = {{"an empty folder", {"empty"}, "empty holds no file of a format the importer reads"},
                   {"a folder of images", {"images"}, "images holds no file of a format the importer reads"},
                   {"an empty manifest", {"--manifest", "comments.txt"}, "the manifest comments.txt lists no input"}};
    fs::create_directories(dir.file("empty"));
    fs::create_directories(dir.file("images"));
    writeText(dir.file("images/wood.png"), "not a model");
    writeText(dir.file("comments.txt"), "# nothing here\n\n");
    for (const Nothing& n : nothing) {
        SCOPED_TRACE(n.name);
        // The output folder "none" is not made beforehand, so its absence afterwards shows that
        // the refusal came before anything was written.
        std::vector<std::string> args{"convert", "--output-dir", "none"};
        args.insert(args.end(), n.args.begin(), n.args.end());
        const RunResult refused = runOsghost(args, dir.path());
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(contains(refused.err, n.said)) << refused.err;
        EXPECT_FALSE(fs::exists(dir.file("none")));
    }
}

// Report lines are JSON whatever the names hold, and the figures come from the export
// as data, never from text a name can imitate.
TEST(OsghostConvert, ReportLinesAreJsonAndTheirFiguresAreTheExports) {
    TempDir dir;
    fs::create_directories(dir.file("in"));
    // The byte e9 is the letter in Latin-1 but an unfinished sequence in UTF-8, so it cannot stand
    // in JSON as it is.
    const std::string latin1 = std::string("caf\xe9");
    // Some names look like lines of the export's own output, "  triangles: 99" for one. If the
    // figures were picked out of text, such a name could change them; every model here has 2
    // triangles. The others need escaping in JSON.
    for (const std::string& name : {latin1 + ".obj", std::string("import: x ms.obj"), std::string("  triangles: 99.obj"),
                                    std::string("quote \" and \\ back.obj"), std::string("tab\there.obj")})
        writeText(dir.file("in/" + name), triangles(2));
    writeText(dir.file("in/broken: 5 ms.obj"), "v 0 0\nf 1 9 9\n");
    const RunResult run = runOsghost({"convert", "--report", "r.jsonl", "--output-dir", "out", "in"}, dir.path());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::vector<Json> rows = reportRows(dir.file("r.jsonl"));
    ASSERT_EQ(rows.size(), 6u);
    for (const Json& row : rows) {
        if (row["status"].text == "failed") {
            EXPECT_EQ(row["input"].text, "in/broken: 5 ms.obj");
            EXPECT_TRUE(contains(row["message"].text, "in/broken: 5 ms.obj")) << row["message"].text;
            // A failed export still reports how long its import took, so the field must hold a
            // number here and not null.
            EXPECT_EQ(row["phases_ms"]["import"].kind, Json::Number);
            continue;
        }
        EXPECT_EQ(row["triangles"].number, 2) << row["input"].text;
        EXPECT_EQ(row["geometries"].number, 1) << row["input"].text;
        EXPECT_EQ(row["phases_ms"].members.size(), 4u) << row["input"].text;
    }
    // A byte that is not UTF-8 is the replacement character.
    rowOf(rows, "in/caf\xef\xbf\xbd.obj");
    // Only the search matters in these calls: rowOf marks the test as failed when no row has the
    // name after its escapes are decoded.
    rowOf(rows, "in/tab\there.obj");
    rowOf(rows, "in/quote \" and \\ back.obj");
}

// Each row carries its run log's errors and warnings and every missing texture, and
// every row has the same fields; the closing line counts the up to date apart.
TEST(OsghostConvert, RowsCarryTheRunLogsLinesAndHaveTheSameFields) {
    TempDir dir;
    fs::create_directories(dir.file("in"));
    writeText(dir.file("in/a.mtl"), "newmtl m\nmap_Kd wood.png\n");
    writeText(dir.file("in/textured.obj"), texturedTriangle("a.mtl"));
    // A single four-cornered face. With --keep-polygons it reaches the translator as it is and is
    // refused there, so this failure comes after the import.
    writeText(dir.file("in/quad.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
    writeText(dir.file("in/plain.obj"), kTriangle);
    writeText(dir.file("in/broken.obj"), "v 0 0\nf 1 9 9\n");
    const std::vector<std::string> args{"convert", "--newer", "--keep-polygons", "--copy-textures", "--report",
                                        "r.jsonl", "--output-dir", "out", "in"};
    // The first run makes the records that --newer goes by. It ends with 1 because quad.obj and
    // broken.obj fail in it.
    ASSERT_EQ(runOsghost(args, dir.path()).exitCode, 1);
    // Made again; plain.obj is up to date.
    fs::last_write_time(dir.file("in/textured.obj"), fs::last_write_time(dir.file("in/textured.obj")) + std::chrono::seconds(2));
    const RunResult run = runOsghost(args, dir.path());
    // textured.obj was touched and is made again and plain.obj is skipped. The two failures are
    // tried once more, since they have no finished output to be up to date.
    EXPECT_EQ(run.out, "osghost: converted 1, up to date 1, failed 2\n") << run.err;
    const std::vector<Json> rows = reportRows(dir.file("r.jsonl"));
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> fields;
    // The first row serves as the pattern, whatever its status; the loop below holds all the
    // others to it.
    for (const auto& member : rows[0].members) fields.push_back(member.first);
    // Names and order are both fixed here, so adding, renaming or moving a field of the report
    // means changing this list.
    EXPECT_EQ(fields, (std::vector<std::string>{"input", "output", "status", "exit_code", "message", "seconds",
                                                 "phases_ms", "geometries", "triangles", "vertices", "textures",
                                                 "missing_textures", "warnings", "warning_count", "errors",
                                                 "error_count", "log"}));
    for (const Json& row : rows) {
        std::vector<std::string> own;
        for (const auto& member : row.members) own.push_back(member.first);
        EXPECT_EQ(own, fields) << row["input"].text;
    }
    const Json& textured = rowOf(rows, "in/textured.obj");
    EXPECT_EQ(textured["status"].text, "converted");
    ASSERT_EQ(textured["missing_textures"].items.size(), 1u);
    EXPECT_TRUE(contains(textured["missing_textures"].items[0].text, "wood.png")) << textured["missing_textures"].items[0].text;
    bool logWarning = false;
    // Both phrases must stand in the same warning, so two separate lines that hold one each do not
    // count.
    for (const Json& line : textured["warnings"].items)
        logWarning |= contains(line.text, "WARNING: texture") && contains(line.text, "image not found");
    EXPECT_TRUE(logWarning) << "the run log's warning of the image it could not copy";
    EXPECT_GE(textured["warning_count"].number, 2);
    // The translator's failure with its cause from the run log.
    const Json& quad = rowOf(rows, "in/quad.obj");
    EXPECT_EQ(quad["status"].text, "failed");
    EXPECT_TRUE(contains(quad["message"].text, "1 of 1 faces is not a triangle")) << quad["message"].text;
    // ASSERT, because the next line reads the first item and there must be one.
    ASSERT_FALSE(quad["errors"].items.empty());
    EXPECT_TRUE(contains(quad["errors"].items[0].text, "non-triangulated")) << quad["errors"].items[0].text;
    EXPECT_GE(quad["error_count"].number, 1);
    EXPECT_EQ(quad["log"].text, dir.file("out/quad.osgb.log"));
    const Json& plain = rowOf(rows, "in/plain.obj");
    EXPECT_EQ(plain["status"].text, "skipped");
    // A skipped row carries a message too, so its status need not be the only explanation.
    EXPECT_EQ(plain["message"].text, "up to date");
    const Json& broken = rowOf(rows, "in/broken.obj");
    EXPECT_TRUE(contains(broken["message"].text, "in/broken.obj")) << broken["message"].text;
}

// --newer redoes an output whose record of what it was made from no longer holds: the
// input, a side file (the .mtl, a texture that appears, a referenced scene), the export
// options, or the output itself rewritten by another export.
TEST(OsghostConvert, NewerRedoesWhatChangedSinceItsRecord) {
    TempDir dir;
    fs::create_directories(dir.file("in"));
    writeText(dir.file("in/a.mtl"), "newmtl m\nmap_Kd wood.png\n");
    writeText(dir.file("in/textured.obj"), texturedTriangle("a.mtl"));
    writeText(dir.file("in/plain.obj"), kTriangle);
    for (const char* ma : {"referencing.ma", "referenced_part.ma"}) fs::copy_file(modelPath(ma), dir.file("in/") + ma);
    // The input folder has to stay last: the lambda below puts further options in just before it.
    std::vector<std::string> args{"convert", "--newer", "--report", "r.jsonl", "--output-dir", "out", "in"};
    // Runs convert and returns the inputs it actually made, read from the report, which the next
    // run replaces. Skipped inputs are left out, so an empty set means that everything was up to
    // date.
    auto converted = [&](const std::vector<std::string>& extra = {}) {
        std::vector<std::string> all = args;
        all.insert(all.end() - 1, extra.begin(), extra.end());
        const RunResult run = runOsghost(all, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::set<std::string> inputs;
        for (const Json& row : reportRows(dir.file("r.jsonl")))
            if (row["status"].text == "converted") inputs.insert(row["input"].text);
        return inputs;
    };
    const std::set<std::string> all{"in/plain.obj", "in/referenced_part.ma", "in/referencing.ma", "in/textured.obj"};
    EXPECT_EQ(converted(), all);
    EXPECT_EQ(converted(), std::set<std::string>()) << "nothing changed";
    // Moves a file's time 2 seconds on from where it was, so the change shows at once even where
    // times are kept in whole seconds.
    const auto later = [&](const std::string& file) {
        fs::last_write_time(dir.file(file), fs::last_write_time(dir.file(file)) + std::chrono::seconds(2));
    };
    // The changes build on each other and must keep this order. Once "--up z" has been used it is
    // part of the records, so the last case has to pass it again; without it all four would be
    // redone and the rewritten output would prove nothing.
    struct Change {
        const char* name;
        std::function<void()> make;
        std::vector<std::string> extra;
        std::set<std::string> redone;
    } changes[] = {
        {"the input touched", [&] { later("in/plain.obj"); }, {}, {"in/plain.obj"}},
        {"the .mtl", [&] { writeText(dir.file("in/a.mtl"), "newmtl m\nmap_Kd wood.png\nKd 1 0 0\n"); }, {}, {"in/textured.obj"}},
        {"a missing texture found", [&] { writeText(dir.file("in/wood.png"), "image"); }, {}, {"in/textured.obj"}},
        {"a referenced scene", [&] { later("in/referenced_part.ma"); }, {}, {"in/referenced_part.ma", "in/referencing.ma"}},
        {"another option", [] {}, {"--up", "z"}, all},
        {"the same option again", [] {}, {"--up", "z"}, {}},
        {"the output rewritten", [&] { later("out/plain.osgb"); }, {"--up", "z"}, {"in/plain.obj"}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Applied before the run, on top of all the changes made so far.
        change.make();
        EXPECT_EQ(converted(change.extra), change.redone);
    }
    // The record lies beside the output, under its name with .inputs added.
    EXPECT_TRUE(fs::exists(dir.file("out/plain.osgb.inputs")));
}

// Garbage shard settings are refused with the value named; nothing runs.
TEST(OsghostConvert, GarbageShardSettingsAreRefusedNamingTheValue) {
    TempDir dir;
    writeModels(dir, 2, false);
    // A null id or count means that the variable is unset, which is a different case from an empty
    // one. The long number, 99999999999999999999, does not fit in 64 bits. Task 4 of 4 is refused
    // because the tasks count from 0, so 3 is the last.
    struct Case {
        const char* shard;
        const char* id;
        const char* count;
        const char* said;
    } cases[] = {{"1/2x", nullptr, nullptr, "\"1/2x\""},
                 {"1/2/3", nullptr, nullptr, "\"1/2/3\""},
                 {"1/99999999999999999999", nullptr, nullptr, "\"1/99999999999999999999\""},
                 {"-1/2", nullptr, nullptr, "\"-1/2\""},
                 {"3/2", nullptr, nullptr, "--shard 3/2: K must be from 1 to N"},
                 {"slurm", "abc", "4", "SLURM_ARRAY_TASK_ID is \"abc\""},
                 {"slurm", "", "4", "SLURM_ARRAY_TASK_ID is \"\""},
                 {"slurm", "0x3", "4", "SLURM_ARRAY_TASK_ID is \"0x3\""},
                 {"slurm", "1", "4x", "SLURM_ARRAY_TASK_COUNT is \"4x\""},
                 {"slurm", "4", "4", "task 4 (SLURM_ARRAY_TASK_ID) is not one of 4 tasks from 0"},
                 {"slurm", nullptr, "4", "needs SLURM_ARRAY_TASK_ID"},
                 {"slurm", "2", "2", "are not its indices 0 to 2 (_MIN, _MAX), as with a step or a list"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shard) + " " + (c.id ? c.id : "(unset)") + " " + (c.count ? c.count : "(unset)"));
        // An array 0-2:2 has the tasks 0 and 2.
        const char* maximum = std::string(c.said).find("_MAX") != std::string::npos ? "2" : nullptr;
        // Every variable is either set or removed for each case, so nothing carries over from the
        // one before or from a job the tests themselves run in.
        for (const auto& [name, value] : {std::pair<const char*, const char*>{"SLURM_ARRAY_TASK_ID", c.id},
                                         {"SLURM_ARRAY_TASK_COUNT", c.count},
                                         {"SLURM_ARRAY_TASK_MAX", maximum}})
            value ? setenv(name, value, 1) : unsetenv(name);
        const RunResult run = runOsghost({"convert", "--shard", c.shard, "--output-dir", "out", "in"}, dir.path());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(contains(run.err, c.said)) << run.err;
        // The output folder would be the first trace of an export, so its absence shows that none
        // ran.
        EXPECT_FALSE(fs::exists(dir.file("out")));
    }
    // Removed again, as later tests start convert with an environment of their own making.
    for (const char* name : {"SLURM_ARRAY_TASK_ID", "SLURM_ARRAY_TASK_COUNT", "SLURM_ARRAY_TASK_MAX"}) unsetenv(name);
}

// Manifest names are quoted as in the shell: blanks, quotes and # in names.
TEST(OsghostConvert, ManifestNamesAreQuotedAsInTheShell) {
    TempDir dir;
    fs::create_directories(dir.file("in"));
    const std::vector<std::string> names{"a b.obj", "it's.obj", "#1.obj", "say \"hi\".obj", "tab\tin.obj"};
    // The i-th name gets i+1 triangles, so the counts below prove that each quoted name led to its
    // own file.
    for (std::size_t i = 0; i < names.size(); ++i) writeText(dir.file("in/" + names[i]), triangles(static_cast<int>(i) + 1));
    // Covers single and double quotes, a backslash before # and before a blank, a raw tab in a
    // name and as the separator, and a line ending in \r\n, whose \r must not become part of the
    // name. The #1 line gives no output, so it goes to the output folder in the default format,
    // .osgb.
    writeText(dir.file("list.txt"),
              "# a comment, and a blank line\n"
              "\n"
              "'in/a b.obj'   \"out/a b.osgt\"   # a comment after the names\n"
              "\"in/it's.obj\"\tout/its.osgt\r\n"
              "in/\\#1.obj\n"
              "'in/say \"hi\".obj' \"out/say \\\"hi\\\".osgt\"\n"
              "\"in/tab\tin.obj\" out/tab\\ in.osgt\n");
    const RunResult run = runOsghost({"convert", "--manifest", "list.txt", "--output-dir", "out"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(trianglesIn(dir.file("out/a b.osgt")), 1u);
    EXPECT_EQ(trianglesIn(dir.file("out/its.osgt")), 2u);
    EXPECT_EQ(trianglesIn(dir.file("out/#1.osgb")), 3u);
    EXPECT_EQ(trianglesIn(dir.file("out/say \"hi\".osgt")), 4u);
    EXPECT_EQ(trianglesIn(dir.file("out/tab in.osgt")), 5u);
    struct Bad {
        const char* line;
        const char* said;
    } bad[] = {{"'in/a b.obj\n", "list.txt, line 1: a ' is not closed"},
               {"in/a b.obj out.osgb\n", "list.txt, line 1: 3 names where a line holds INPUT [OUTPUT]"},
               {"# fine\nin/x.obj \"out\n", "list.txt, line 2: a \" is not closed"}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.line);
        // Replaces the manifest of the run above, so only the bad line under test is in it.
        writeText(dir.file("list.txt"), b.line);
        const RunResult refused = runOsghost({"convert", "--manifest", "list.txt", "--output-dir", "none"}, dir.path());
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(contains(refused.err, b.said)) << refused.err;
        EXPECT_FALSE(fs::exists(dir.file("none")));
    }
}

// convert's own --quiet, --verbose and --log DIR; its usage alone for an unknown option;
// every format the importer reads taken from a folder; an OUTPUT that is a folder named so.
TEST(OsghostConvert, TakesQuietVerboseALogFolderAndEveryFormatTheImporterReads) {
    TempDir dir;
    fs::create_directories(dir.file("in/sub"));
    writeText(dir.file("in/sub/m.obj"), kTriangle);
    writeText(dir.file("in/r.raw"), "0 0 0 1 0 0 0 1 0\n0 0 1 1 0 1 0 1 1\n");  // Assimp's RAW: a triangle a line
    writeText(dir.file("in/wood.png"), "an image");
    writeText(dir.file("in/notes"), "no extension");
    // The link leads back to the folder that holds in, so a walk that followed it would come round
    // to itself.
    fs::create_directory_symlink("..", dir.file("in/up"));
    const RunResult verbose =
        runOsghost({"convert", "--verbose", "--newer", "--log", "logs", "--output-dir", "out", "in"}, dir.path());
    EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
    EXPECT_EQ(trianglesIn(dir.file("out/r.osgb")), 2u);
    EXPECT_EQ(trianglesIn(dir.file("out/sub/m.osgb")), 1u);
    // The logs keep the layout of the output folder, so models of the same name in different
    // folders do not share one.
    EXPECT_TRUE(fs::is_regular_file(dir.file("logs/sub/m.osgb.log")));
    EXPECT_TRUE(fs::is_regular_file(dir.file("logs/r.osgb.log")));
    EXPECT_FALSE(fs::exists(dir.file("out/sub/m.osgb.log")));
    // Each kind is counted once: the image, the link and the file without an extension.
    EXPECT_TRUE(contains(verbose.err, "skipped in the folders: .png: 1, links to folders (not followed): 1, no extension: 1\n"))
        << verbose.err;

    const RunResult quiet = runOsghost({"convert", "--quiet", "--newer", "--log", "logs", "--output-dir", "out", "in"},
                                       dir.path());
    EXPECT_EQ(quiet.exitCode, 0);
    // Both streams together must be empty; even the closing line with the counts is dropped.
    EXPECT_EQ(quiet.out + quiet.err, "");
    const RunResult again = runOsghost({"convert", "--verbose", "--newer", "--log", "logs", "--output-dir", "out", "in"},
                                       dir.path());
    EXPECT_TRUE(contains(again.err, "osghost: in/r.raw: up to date (out/r.osgb)\n")) << again.err;
    // The earlier runs left records for both models, so nothing is made again. The closing line
    // comes on standard output, while the line for each input is on standard error.
    EXPECT_EQ(again.out, "osghost: converted 0, up to date 2, failed 0\n");

    const RunResult unknown = runOsghost({"convert", "--frobnicate", "in"}, dir.path());
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(contains(unknown.err, "unknown option --frobnicate\nusage:\nosghost convert ")) << unknown.err;
    EXPECT_FALSE(contains(unknown.err, "osghost export")) << unknown.err;

    fs::create_directories(dir.file("folder"));
    // The folder stands where the output file belongs, and being in a manifest it is judged for
    // that entry alone: the run ends with 1 and a failed row, not with the refusal of a bad
    // command line.
    writeText(dir.file("list.txt"), "in/sub/m.obj folder\n");
    const RunResult folder = runOsghost({"convert", "--report", "r.jsonl", "--manifest", "list.txt"}, dir.path());
    EXPECT_EQ(folder.exitCode, 1);
    const std::vector<Json> rows = reportRows(dir.file("r.jsonl"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(contains(rows[0]["message"].text, "folder: export failed: this is a folder; OUTPUT names the file to write"))
        << rows[0]["message"].text;
    // The name has no extension either, but the message must give the reason that helps, which is
    // that it is a folder.
    EXPECT_FALSE(contains(rows[0]["message"].text, "extension")) << rows[0]["message"].text;
}

// Shards of one manifest, as the tasks of a job array take them, convert every entry
// once between them; "slurm" takes the shard from the array's variables.
TEST(OsghostConvert, ShardsOfAManifestTakeEveryEntryOnce) {
    TempDir dir;
    writeModels(dir, 7, false);
    std::string manifest;
    // Each entry names its output with an n, so the results cannot be confused with names derived
    // from the inputs.
    for (int i = 0; i < 7; ++i) manifest += "in/m" + std::to_string(i) + ".obj out/n" + std::to_string(i) + ".osg\n";
    writeText(dir.file("list.txt"), manifest);
    EXPECT_EQ(runOsghost({"convert", "--manifest", "list.txt", "--shard", "1/3"}, dir.path()).exitCode, 0);
    ASSERT_EQ(setenv("SLURM_ARRAY_TASK_COUNT", "3", 1), 0);
    // With a lowest index of 0 and a count of 3 the tasks are 0, 1 and 2. Shard 1/3 above stands
    // for task 0, and the loop runs the other two.
    ASSERT_EQ(setenv("SLURM_ARRAY_TASK_MIN", "0", 1), 0);
    for (const char* task : {"1", "2"}) {
        ASSERT_EQ(setenv("SLURM_ARRAY_TASK_ID", task, 1), 0);
        EXPECT_EQ(runOsghost({"convert", "--manifest", "list.txt", "--shard", "slurm"}, dir.path()).exitCode, 0);
    }
    // Removed before the checks, so the last run and the tests after it see no job array.
    unsetenv("SLURM_ARRAY_TASK_ID");
    unsetenv("SLURM_ARRAY_TASK_COUNT");
    unsetenv("SLURM_ARRAY_TASK_MIN");
    std::set<std::string> outputs;
    // Run logs lie in the same folder under names such as n0.osg.log; their extension is .log, so
    // they are passed over.
    for (const fs::directory_entry& e : fs::directory_iterator(dir.file("out")))
        if (e.path().extension() == ".osg") outputs.insert(e.path().filename().string());
    EXPECT_EQ(outputs.size(), 7u);
    // Shards count from 1 to N, so the fourth of three is a usage error.
    EXPECT_EQ(runOsghost({"convert", "--manifest", "list.txt", "--shard", "4/3"}, dir.path()).exitCode, 2);
}

// The export flags reach each export: the example's image copied beside its output,
// or held in it.
TEST(OsghostConvert, ExportFlagsReachEachExport) {
    // copied tells whether the image should lie beside the output, and content how the scene
    // should refer to it: by name where it was copied, as pixels where it is embedded.
    struct Row {
        const char* flag;
        const char* format;
        bool copied;
        ImageContent content;
    } rows[] = {{"--copy-textures", "osg", true, ImageContent::ReadByName},
                {"--embed-textures", "osgt", false, ImageContent::Pixels}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flag);
        TempDir dir;
        // The input is a single file given by its full path, outside the test's folder. Its output
        // still goes straight into out, under the file's own name.
        const RunResult run = runOsghost({"convert", row.flag, "--format", row.format, "--output-dir", "out",
                                          std::string(EXAMPLES_DIR) + "/scene.gltf"},
                                         dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(fs::exists(dir.file("out/checker.png")), row.copied);
        const std::optional<SceneFileSummary> file = readBack(dir.file(std::string("out/scene.") + row.format));
        ASSERT_TRUE(file.has_value());
        // Counting makes sure that the check inside the loops ran: an output without textures
        // would pass it by having nothing to check.
        std::size_t textured = 0;
        for (const std::vector<TextureSummary>& textures : file->geometryTextures)
            for (const TextureSummary& texture : textures) {
                ++textured;
                EXPECT_EQ(texture.content, row.content) << describeTexture(texture, true);
            }
        EXPECT_EQ(textured, 1u);
    }
}

// The run-log limit reaches each export too: a model of many unmapped polygons keeps
// two warnings of that kind and a count of the rest.
TEST(OsghostConvert, LogLimitReachesEachExport) {
    TempDir dir;
    fs::create_directories(dir.file("in"));
    // Five triangles without texture coordinates, more than the limit of 2 lets through.
    writeText(dir.file("in/plain.obj"), triangles(5));
    const RunResult run = runOsghost({"convert", "--log-limit", "2", "--output-dir", "out", "in"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The log lies beside the output, as no --log folder is given.
    const std::string log = readFile(dir.file("out/plain.osgb.log"));
    EXPECT_NE(log.find("osghost: 2 more lines like \"WARNING: found unmapped polygon N3\" are left out from here on "
                       "(--log-limit 2)"),
              std::string::npos)
        << log;
}

// 200 models in 20 folders that repeat each other's names, some broken and some with
// a texture that is missing, at 8 exports at once: every result kept, every failure's
// reason and every missing texture in its row.
TEST(OsghostConvert, TwoHundredModelsWithRepeatedNamesKeepEveryResult) {
    TempDir dir;
    for (int f = 0; f < 20; ++f) {
        const std::string folder = "in/f" + std::to_string(f) + "/";
        fs::create_directories(dir.file(folder));
        // The image's name carries the folder's number and no such image is written, so a row that
        // reports the wrong folder's texture is noticed.
        writeText(dir.file(folder + "m.mtl"), "newmtl m\nmap_Kd wood" + std::to_string(f) + ".png\n");
        for (int m = 0; m < 10; ++m) {
            const std::string name = folder + "model" + std::to_string(m) + ".obj";
            // Model 7 of each folder is broken and model 8 is textured. The others have f+m+1
            // triangles, so models of the same name differ between folders: model3 has 4 in f0 and
            // 5 in f1.
            if (m == 7) writeText(dir.file(name), "v 0 0\nf 1 9 9\n");
            else if (m == 8) writeText(dir.file(name), texturedTriangle("m.mtl"));
            else writeText(dir.file(name), triangles(f + m + 1));
        }
    }
    const RunResult run = runOsghost({"convert", "--jobs", "8", "--report", "r.jsonl", "--output-dir", "out", "in"},
                                     dir.path());
    EXPECT_EQ(run.exitCode, 1);
    // 20 folders of 10 models make 200, and the broken one in each makes 20 failures.
    EXPECT_EQ(run.out, "osghost: converted 180, up to date 0, failed 20\n");
    const std::vector<Json> rows = reportRows(dir.file("r.jsonl"));
    ASSERT_EQ(rows.size(), 200u);
    std::set<std::string> outputs;
    for (const Json& row : rows) {
        const std::string input = row["input"].text;
        // For "in/f13/model7.obj" the text from position 4 starts with 13, and stoi stops at the
        // slash. The character before ".obj" is the model's digit, 7.
        const int f = std::stoi(input.substr(4)), m = input[input.size() - 5] - '0';
        const std::string output = "out/f" + std::to_string(f) + "/model" + std::to_string(m) + ".osgb";
        EXPECT_EQ(row["output"].text, output);
        // Collected as a set, so two rows that claimed the same output would leave fewer than 200
        // at the end.
        outputs.insert(row["output"].text);
        if (m == 7) {
            EXPECT_EQ(row["status"].text, "failed");
            EXPECT_TRUE(contains(row["message"].text, input + ": ")) << row["message"].text;
            EXPECT_FALSE(fs::exists(dir.file(output)));
            continue;
        }
        EXPECT_EQ(row["status"].text, "converted") << input << ": " << row["message"].text;
        EXPECT_EQ(trianglesIn(dir.file(output)), m == 8 ? 1u : static_cast<std::size_t>(f + m + 1)) << output;
        // ASSERT, since the item is read right after. The models without a texture must report
        // none, which shows that rows do not pick up each other's lines.
        ASSERT_EQ(row["missing_textures"].items.size(), m == 8 ? 1u : 0u) << input;
        if (m == 8) {
            EXPECT_TRUE(contains(row["missing_textures"].items[0].text, "wood" + std::to_string(f) + ".png"))
                << row["missing_textures"].items[0].text;
        }
    }
    EXPECT_EQ(outputs.size(), 200u);
}

// Stopped midway, convert ends its exports: every finished output stays whole and no
// partial one is left.
TEST(OsghostConvert, AStopKeepsEveryFinishedOutputAndNoPartialOne) {
    TempDir dir;
    fs::create_directories(dir.file("in"));
    // Six models of 60000 triangles at two at a time, so that work is still left when the first
    // output appears.
    for (int i = 0; i < 6; ++i) {
        std::ofstream out(dir.file("in/big" + std::to_string(i) + ".obj"));
        for (int t = 0; t < 60000; ++t) out << "v " << t << " 0 0\nv " << t << " 1 0\nv " << t << " 0 1\n";
        for (int t = 0; t < 60000; ++t) out << "f " << 3 * t + 1 << " " << 3 * t + 2 << " " << 3 * t + 3 << "\n";
    }
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Both output streams go to /dev/null. The test closes its own copy of the descriptor below,
    // as the child has what it needs.
    const pid_t convert = startOsghost({"convert", "--jobs", "2", "--output-dir", "out", "in"}, dir.path(), null, null);
    close(null);
    // Waits until one of the first two outputs exists, looking every 5 milliseconds for at most
    // 3000 rounds, about 15 seconds. The stop thus comes after something has been finished.
    for (int wait = 0; wait < 3000 && !fs::exists(dir.file("out/big0.osgb")) && !fs::exists(dir.file("out/big1.osgb")); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(convert, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(convert, &status, 0), convert);
    // convert must end by the signal itself and not with an ordinary exit code, so that whoever
    // started it can tell that it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    int whole = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir.file("out"))) {
        const std::string name = e.path().filename().string();
        // Files with these marks in their names are unfinished ones; none may outlive the stop,
        // whether of an output or of a log.
        EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
        EXPECT_EQ(name.find(".log-"), std::string::npos) << name;
        if (e.path().extension() != ".osgb") continue;
        const std::optional<SceneFileSummary> file = readBack(e.path().string());
        ASSERT_TRUE(file.has_value()) << name;
        // A file that can be opened might still be cut short, so the full number of triangles is
        // asked for.
        EXPECT_EQ(file->triangles, 60000u) << name;
        ++whole;
    }
    // If all six were there, the run had finished before the signal and the test would have shown
    // nothing about a stop.
    EXPECT_LT(whole, 6);
}

}  // namespace
