// The Maya ASCII lexer and command reader, on small scenes the tests write.
#include "maya_ascii/records.h"
#include "tool_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

MaDocument readScene(const TempDir& dir, const std::string& text) {
    const std::string path = dir.file("scene.ma");
    writeText(path, text);
    return readMayaAsciiDocument(path);
}

// The && tests the name first, so only namesakes use up the count: with which = 1 the first match
// lowers it to 0 and the second is returned, in the order of doc.nodes. The result points into
// doc, which has to outlive it. Tests also compare its address with an element of doc.nodes to
// prove an index.
const MaNode& nodeNamed(const MaDocument& doc, const std::string& name, std::size_t which = 0) {
    for (const MaNode& node : doc.nodes)
        if (node.name == name && which-- == 0) return node;
    throw std::runtime_error("no node " + name);
}

// Looks a setting up by its key, which has no leading dot and no closing range: ".vt[0:7]" is
// filed under "vt". One key can hold several settings, one for each setAttr, so a second one
// throws here instead of being passed over.
const MaSetting& onlySetting(const MaNode& node, const std::string& key) {
    const auto found = node.attributes.find(key);
    if (found == node.attributes.end() || found->second.size() != 1)
        throw std::runtime_error("no single setting " + key + " on " + node.name);
    return found->second.front();
}

// Drops the quoted flag, so a test that cares whether a value was a string has to check that
// separately.
std::vector<std::string> texts(const MaSetting& setting) {
    std::vector<std::string> result;
    for (const MaValue& value : setting.values) result.push_back(value.text);
    return result;
}

using Strings = std::vector<std::string>;

const char* const kEveryCommand = R"(//Maya ASCII 2020 scene
//Name: every.ma
requires maya "2020";
requires -nodeType "someNode" "somePlugin" "1.0";
currentUnit -l meter -a radian -t film;
fileInfo "application" "maya";
createNode transform -s -n "persp";
	rename -uid "1D5A5C3A-4B2E-9F11-3C7E-9A1B2C3D4E5F";
	setAttr ".t" -type "double3" 1 2 -3.5 ;
createNode mesh -n "pCubeShape1" -p "persp";
	setAttr -k off ".v";
	setAttr -s 8 ".vt[0:7]"  -0.5 -0.5 0.5 0.5 -0.5 0.5
		-0.5 0.5 0.5 0.5 0.5 0.5;
	setAttr ".vt[8]" 1 1 1;
	setAttr ".uvst[0].uvsp[0:1]" -type "float2" 0 0 1 1;
	setAttr -s 2 ".fc[0:1]" -type "polyFaces"
		f 4 0 1 2 3
		mu 0 4 0 1 2 3
		f 3 4 5 6;
	setAttr ".iog[0].og[1].gcl" -type "componentList" 1 "f[0:5]";
createNode transform -n "g1";
createNode transform -n "g2";
createNode transform -n "leaf" -p "g1";
createNode transform -n "leaf" -p "g2";
setAttr "|g2|leaf.v" no;
setAttr "|g1|leaf.v" yes;
createNode transform -n "old";
rename "old" "group1";
parent -s -nc -r -add "|persp|pCubeShape1" "group1";
parent "g2" "group1";
createNode lambert -n "red" -zz;
rename "crimson";
select -ne :lambert1;
	setAttr ".c" -type "float3" 1 0 0;
addAttr -ci true -sn "foo" -ln "foo" -at "double";
addAttr -ci true -sn "bar" -ln "bar" -at "double";
lockNode -l 1 ;
connectAttr "pCubeShape1.iog" ":initialShadingGroup.dsm" -na;
connectAttr ":time1.o" "persp.tx";
connectAttr "g1.t" "g2.t";
connectAttr "g1.r" "g2.r" -f;
disconnectAttr "g1.t" "g2.t";
setAttr ":defaultRenderGlobals.ren" -type "string" "mayaSoftware";
// End of every.ma
)";

TEST(MayaAsciiDocument, ReadsEveryCommandKind) {
    TempDir dir;
    const MaDocument doc = readScene(dir, kEveryCommand);
    EXPECT_EQ(doc.linearUnit, "meter");
    EXPECT_EQ(doc.angularUnit, "radian");

    Strings names;
    for (const MaNode& node : doc.nodes) names.push_back(node.name);
    // Nodes stand in the order they first appear, and a rename keeps the place: "old" is listed as
    // group1, "red" as crimson. A rename with one name acts on the current node, and rename -uid
    // leaves the name alone. Selecting a default node or setting its attribute adds it, while
    // :time1 and :initialShadingGroup, named only by connections, are not added.
    EXPECT_EQ(names, (Strings{"persp", "pCubeShape1", "g1", "g2", "leaf", "leaf", "group1", "crimson", ":lambert1",
                              ":defaultRenderGlobals"}));

    const MaNode& persp = nodeNamed(doc, "persp");
    EXPECT_EQ(persp.type, "transform");
    EXPECT_TRUE(persp.shared);
    EXPECT_EQ(persp.line, 7);
    const MaSetting& t = onlySetting(persp, "t");
    EXPECT_EQ(t.type, "double3");
    EXPECT_EQ(texts(t), (Strings{"1", "2", "-3.5"}));
    EXPECT_EQ(t.line, 9);
    // -1 stands for "not stated": this setAttr has neither a range on its attribute nor a -s
    // count.
    EXPECT_EQ(t.first, -1);
    EXPECT_EQ(t.size, -1);

    const MaNode& shape = nodeNamed(doc, "pCubeShape1");
    EXPECT_EQ(shape.type, "mesh");
    EXPECT_EQ(shape.parent, "persp");
    EXPECT_FALSE(shape.shared);
    // With -add, the parent command adds to the extra parents and leaves the first parent, persp,
    // in place. The node created as "old" already goes by group1 at that point.
    EXPECT_EQ(shape.extraParents, (Strings{"group1"}));
    // The names are resolved as the file goes, to the nodes they meant then.
    EXPECT_EQ(&doc.nodes.at(static_cast<std::size_t>(shape.parentIndex)), &persp);
    ASSERT_EQ(shape.extraParentIndices.size(), 1u);
    EXPECT_EQ(&doc.nodes.at(static_cast<std::size_t>(shape.extraParentIndices[0])), &nodeNamed(doc, "group1"));
    // "off" belongs to the -k flag and is not a value, yet a setAttr without values still leaves a
    // setting behind.
    EXPECT_TRUE(onlySetting(shape, "v").values.empty());
    const std::vector<MaSetting>& vt = shape.attributes.at("vt");
    // Two setAttr commands on one attribute stay two settings in file order, each with its own
    // range and line; they are not merged.
    ASSERT_EQ(vt.size(), 2u);
    EXPECT_EQ(vt[0].size, 8);
    EXPECT_EQ(vt[0].first, 0);
    EXPECT_EQ(vt[0].last, 7);
    // Twelve values is four points of three numbers, fewer than the eight points that -s and the
    // range state. The reader keeps what is there and does not hold it against the count.
    EXPECT_EQ(vt[0].values.size(), 12u);
    EXPECT_EQ(vt[0].values[0].text, "-0.5");
    EXPECT_FALSE(vt[0].values[0].quoted);
    EXPECT_EQ(vt[0].line, 12);
    // A single index is a range of one, so [8] gives 8 for both ends.
    EXPECT_EQ(vt[1].first, 8);
    EXPECT_EQ(vt[1].last, 8);
    EXPECT_EQ(vt[1].line, 14);
    // Only the range at the very end is split off into first and last; the [0] further in stays
    // part of the key.
    const MaSetting& uv = onlySetting(shape, "uvst[0].uvsp");
    EXPECT_EQ(uv.type, "float2");
    EXPECT_EQ(uv.first, 0);
    EXPECT_EQ(uv.last, 1);
    const MaSetting& faces = onlySetting(shape, "fc");
    EXPECT_EQ(faces.type, "polyFaces");
    EXPECT_EQ(faces.size, 2);
    // Face data is not interpreted at this level: the letters f and mu are plain values among the
    // numbers, and the line breaks between faces leave no trace.
    EXPECT_EQ(texts(faces), (Strings{"f", "4", "0", "1", "2", "3", "mu", "0", "4", "0", "1", "2", "3", "f", "3", "4",
                                     "5", "6"}));
    const MaSetting& components = onlySetting(shape, "iog[0].og[1].gcl");
    EXPECT_EQ(components.type, "componentList");
    // This attribute has indices inside its path but none at its end, so it has no range.
    EXPECT_EQ(components.first, -1);
    // The leading 1, the count of components, is kept as an ordinary unquoted value, so the
    // component names start at index 1.
    ASSERT_EQ(components.values.size(), 2u);
    EXPECT_FALSE(components.values[0].quoted);
    EXPECT_EQ(components.values[1].text, "f[0:5]");
    EXPECT_TRUE(components.values[1].quoted);

    // Two nodes of one name: the path's parent decides which one is meant.
    EXPECT_EQ(nodeNamed(doc, "leaf", 0).parent, "g1");
    // The scene sets g2's leaf before g1's, the reverse of the order they were made in, so neither
    // "first made" nor "last made" would give both answers.
    EXPECT_EQ(texts(onlySetting(nodeNamed(doc, "leaf", 0), "v")), Strings{"yes"});
    EXPECT_EQ(texts(onlySetting(nodeNamed(doc, "leaf", 1), "v")), Strings{"no"});

    // A renamed node keeps the line of its createNode, 27, not that of the rename on 28.
    EXPECT_EQ(nodeNamed(doc, "group1").line, 27);
    // Without -add, the parent command sets the parent itself, so nothing goes to the extra
    // parents.
    EXPECT_EQ(nodeNamed(doc, "g2").parent, "group1");
    EXPECT_TRUE(nodeNamed(doc, "g2").extraParents.empty());
    // The unknown flag -zz does not stop the node from being made; it only leaves a note, checked
    // at the end.
    EXPECT_EQ(nodeNamed(doc, "crimson").type, "lambert");

    const MaNode& lambert = nodeNamed(doc, ":lambert1");
    // A node that the file uses but never creates counts as shared and has no type. Its line is
    // that of the select which first named it, 33, not of the setAttr after it.
    EXPECT_TRUE(lambert.shared);
    EXPECT_TRUE(lambert.type.empty());
    EXPECT_EQ(lambert.line, 33);
    EXPECT_EQ(texts(onlySetting(lambert, "c")), (Strings{"1", "0", "0"}));
    const MaNode& globals = nodeNamed(doc, ":defaultRenderGlobals");
    EXPECT_TRUE(globals.shared);
    EXPECT_EQ(onlySetting(globals, "ren").values.at(0).text, "mayaSoftware");

    // Four connectAttr commands less one disconnectAttr. The rest keep their file order, so g1.r
    // moves up to index 2.
    ASSERT_EQ(doc.connections.size(), 3u);
    const MaConnection& sets = doc.connections[0];
    EXPECT_EQ(sets.srcNode, "pCubeShape1");
    EXPECT_EQ(sets.srcAttr, "iog");
    EXPECT_EQ(sets.dstNode, ":initialShadingGroup");
    EXPECT_EQ(sets.dstAttr, "dsm");
    EXPECT_TRUE(sets.nextAvailable);
    EXPECT_EQ(sets.line, 38);
    EXPECT_EQ(&doc.nodes.at(static_cast<std::size_t>(sets.srcIndex)), &shape);
    EXPECT_EQ(sets.dstIndex, -1);  // a default node the file never makes
    EXPECT_EQ(doc.connections[1].srcNode, ":time1");
    EXPECT_FALSE(doc.connections[1].nextAvailable);
    EXPECT_EQ(doc.connections[2].srcAttr, "r");  // g1.t -> g2.t was disconnected

    // Commands that are read over are counted by kind, giving one note for both addAttr lines,
    // while the unknown flag gets its own note. The requires, fileInfo and currentUnit lines and
    // the -f of connectAttr leave none.
    EXPECT_EQ(doc.notes, (Strings{"read over: createNode flag -zz", "read over: 2 addAttr commands",
                                  "read over: 1 lockNode command"}));
}

// A path names one of several nodes of a name by its parent's name; renames and moves
// change which, and a parent may come later in the file than the command naming it.
TEST(MayaAsciiDocument, NamesakesAndParentsFollowRenamesMovesAndLaterNodes) {
    TempDir dir;
    const MaDocument doc = readScene(dir,
                                     "createNode transform -n \"g1\";\n"
                                     "createNode transform -n \"g2\";\n"
                                     "createNode transform -n \"leaf\" -p \"g1\";\n"
                                     "createNode transform -n \"leaf\" -p \"g2\";\n"
                                     "setAttr \"|g1|leaf.a\" 1;\n"
                                     "rename \"|g1|leaf\" \"stem\";\n"
                                     "setAttr \"|g1|stem.b\" 1;\n"
                                     "setAttr \"|g1|leaf.c\" 1;\n"  // no leaf is left under g1: the latest leaf
                                     "parent \"|g2|leaf\" \"g3\";\n"    // g3 is made below
                                     "createNode transform -n \"leaf\" -p \"g2\";\n"
                                     "setAttr \"|g3|leaf.d\" 1;\n"
                                     "setAttr \"|g2|leaf.e\" 1;\n"
                                     "createNode transform -n \"g3\" -p \"later\";\n"
                                     "createNode transform -n \"later\";\n");
    // Each setAttr in the scene uses a different letter, so the keys a node ends up with show
    // which commands reached it.
    auto keys = [](const MaNode& node) {
        Strings found;
        for (const auto& [key, settings] : node.attributes) found.push_back(key);
        return found;
    };
    const MaNode& stem = nodeNamed(doc, "stem");
    const MaNode& moved = nodeNamed(doc, "leaf", 0);
    const MaNode& fresh = nodeNamed(doc, "leaf", 1);
    EXPECT_EQ(keys(stem), (Strings{"a", "b"}));
    EXPECT_EQ(keys(moved), (Strings{"c", "d"}));
    EXPECT_EQ(keys(fresh), (Strings{"e"}));
    const MaNode& g3 = nodeNamed(doc, "g3");
    // A negative index cast to size_t would become a huge number and make at() throw, so this
    // stops the test with a clearer message.
    ASSERT_GE(moved.parentIndex, 0);
    EXPECT_EQ(&doc.nodes.at(static_cast<std::size_t>(moved.parentIndex)), &g3);
    // This is the line of the command that gave the current parent: the parent command on 9 for
    // the moved leaf, but its own createNode on 13 for g3.
    EXPECT_EQ(moved.parentLine, 9);
    ASSERT_GE(g3.parentIndex, 0);
    EXPECT_EQ(&doc.nodes.at(static_cast<std::size_t>(g3.parentIndex)), &nodeNamed(doc, "later"));
    EXPECT_EQ(g3.parentLine, 13);
}

// Each body sets ".a" on node "n" (created on line 1), then ".after" follows it.
struct LexCase {
    const char* name;
    const char* body;
    // The expected text is after escapes are decoded and joined strings are put together, with
    // true for what was quoted.
    std::vector<MaValue> values;
    int line;       // of setAttr ".a"
    int afterLine;  // of setAttr ".after"
};

// A command's line is the one its first word is on, so a comment before it moves it down while
// values spread below it do not. Known escapes are decoded, but an unknown one such as \q keeps
// its backslash. A quote ends a bare word touching it, so x"y"z is three values.
TEST(MayaAsciiDocumentLexing, StringsCommentsAndLines) {
    const std::vector<LexCase> cases = {
        {"semicolon in a string", "setAttr \".a\" -type \"string\" \"a;b\";", {{"a;b", true}}, 2, 3},
        {"escapes", R"(setAttr ".a" "q\"x\\y\nz\t" "\q";)", {{"q\"x\\y\nz\t", true}, {"\\q", true}}, 2, 3},
        {"empty string", "setAttr \".a\" -type \"string\" \"\";", {{"", true}}, 2, 3},
        {"values over lines", "setAttr\n  \".a\"\n 1\n\n 2 ;", {{"1", false}, {"2", false}}, 2, 7},
        {"block comment", "/* setAttr \".a\" 9;\n\"*/ setAttr \".a\" 1 /* ; */ 2;", {{"1", false}, {"2", false}}, 3, 4},
        {"line comment", "setAttr \".a\" 1 // 2; \" \n 3;", {{"1", false}, {"3", false}}, 2, 4},
        {"joined string", "setAttr \".a\" -type \"string\" (\"ab;\" +\n\t\t\"cd\");", {{"ab;cd", true}}, 2, 4},
        {"word touching a string", "setAttr \".a\" x\"y\"z;", {{"x", false}, {"y", true}, {"z", false}}, 2, 3},
        {"crlf lines", "setAttr \".a\"\r\n 1;\r", {{"1", false}}, 2, 4},
        // Files saved on old Macs end their lines in CR alone, comments included.
        {"cr lines", "// a comment\rsetAttr \".a\"\r\r 1; // another\r/* a\rblock */", {{"1", false}}, 3, 8},
        {"cr in a comment's place", "setAttr \".a\" 1 // 2;\r 3;", {{"1", false}, {"3", false}}, 2, 4},
        {"no space before ;", "setAttr \".a\" 1;setAttr \".b\" 2;", {{"1", false}}, 2, 3},
    };
    for (const LexCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The newline after the body is needed for bodies that end in a line comment, which would
        // otherwise swallow the next command. The scene itself ends without one, so the last
        // command also has to be read right up to the end of the file.
        const MaDocument doc =
            readScene(dir, std::string("createNode transform -n \"n\";\n") + c.body + "\nsetAttr \".after\" 0;");
        const MaNode& node = nodeNamed(doc, "n");
        const MaSetting& a = onlySetting(node, "a");
        // The loop below indexes both lists, so a difference in length has to end the test here.
        ASSERT_EQ(a.values.size(), c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(a.values[i].text, c.values[i].text);
            EXPECT_EQ(a.values[i].quoted, c.values[i].quoted);
        }
        EXPECT_EQ(a.line, c.line);
        EXPECT_EQ(onlySetting(node, "after").line, c.afterLine);
    }
}

// One text that has to be refused, with the line and a part of the reason that the message must
// give.
struct BrokenCase {
    const char* name;
    const char* text;
    int line;
    const char* reason;  // found in the message
};

// The line reported is where the trouble begins, not where it is noticed. A string cut off inside
// a long command gives the string's line, 4, not the command's, 2. A missing semicolon gives the
// line the command starts on, and an endless comment the line it opens on.
TEST(MayaAsciiDocumentErrors, NameTheLineAtFault) {
    const std::vector<BrokenCase> cases = {
        {"cut in a string", "createNode transform -n \"a\";\nsetAttr \".s\" -type \"string\" \"abc", 2, "closing quote"},
        {"cut in a string of a long command", "createNode transform -n \"a\";\nsetAttr \".s\"\n -type \"string\"\n \"abc",
         4, "closing quote"},
        {"unbalanced quote", "//Maya ASCII 2020 scene\ncreateNode transform -n \"a;\nsetAttr \".t\" 1 2 3;\n", 2,
         "not closed on its line"},
        {"comment never ends", "createNode transform -n \"a\";\n\n/* setAttr \".t\" 1 2 3;\n", 3, "comment"},
        {"no ; at the end", "createNode transform -n \"a\";\nsetAttr \".t\"\n 1 2 3\n", 2, "';'"},
        {"open range", "createNode mesh -n \"m\";\nsetAttr \".vt[3:\" 1 2 3;", 2, "\"[3:\""},
        {"range of letters", "createNode mesh -n \"m\";\n\nsetAttr \".vt[a:b]\" 1 2 3;", 3, "\"[a:b]\""},
        {"range backwards", "createNode mesh -n \"m\";\nsetAttr \".vt[5:2]\" 1 2 3;", 2, "above the last"},
        {"empty range", "createNode mesh -n \"m\";\nsetAttr \".uvst[].uvsp[0]\" 1 2;", 2, "\"[]\""},
        {"index too large", "createNode mesh -n \"m\";\nsetAttr \".vt[99999999999999999999]\" 1;", 2, "too large"},
        {"range open at its start", "createNode mesh -n \"m\";\nsetAttr \".vt[:7]\" 1;", 2, "\"[:7]\""},
        {"stray ]", "createNode mesh -n \"m\";\nsetAttr \".uvst0].uvsp[0:1]\" 1;", 2, "']' without '['"},
        {".attr before any node", "//Maya ASCII 2020 scene\nrequires maya \"2020\";\nsetAttr \".t\" 1 2 3;\n", 3,
         "no createNode"},
        {"setAttr without attribute", "createNode mesh -n \"m\";\nsetAttr -k on;", 2, "no attribute"},
        {"setAttr of a bare name", "setAttr \"pCube1\" 1;", 1, "NODE.ATTRIBUTE"},
        {"bad size", "createNode mesh -n \"m\";\nsetAttr -s many \".vt[0:1]\";", 2, "\"many\""},
        {"createNode without type", "createNode -n \"a\";", 1, "no node type"},
        {"createNode -n without value", "\ncreateNode transform -n;", 2, "-n needs a value"},
        {"createNode without name", "createNode transform -p \"x\";", 1, "no name"},
        {"createNode named by a bare path", "createNode transform -n \"|\";", 1, "names no node"},
        {"connectAttr of one plug", "connectAttr \"a.b\";", 1, "source and a destination"},
        {"connectAttr without attribute", "connectAttr \"a\" \"b.c\";", 1, "NODE.ATTRIBUTE"},
        {"unclosed parenthesis", "createNode script -n \"s\";\nsetAttr \".b\" (\"a\" + \"b\";", 2, "'('"},
        {"string cut by a CR", "createNode transform -n \"a\";\rsetAttr \".s\" -type \"string\" \"ab\rc\";", 2,
         "not closed on its line"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("scene.ma");
        writeText(path, c.text);
        try {
            readMayaAsciiDocument(path);
            // Without this, a text that is read with no complaint would pass, since the checks are
            // all in the catch.
            ADD_FAILURE() << "read without an error";
        } catch (const MayaAsciiError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind(path + ":" + std::to_string(c.line) + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

// No line is at fault: "FILE: cannot open: why", never a line 0. A FIFO is refused at
// once, whether or not anyone writes to it.
TEST(MayaAsciiDocumentErrors, FileThatCannotBeOpened) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder.ma"));
    const UnwrittenFifo fifo(dir.file("fifo.ma"), 10);
    const struct {
        const char* name;
        const char* why;
    } cases[] = {{"fifo.ma", "a FIFO, not a regular file"},
                 {"folder.ma", "a folder, not a regular file"},
                 {"missing.ma", "No such file or directory"}};
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        const auto start = std::chrono::steady_clock::now();
        try {
            readMayaAsciiDocument(path);
            ADD_FAILURE() << c.name << ": read without an error";
        } catch (const MayaAsciiError& error) {
            // The whole message is compared, so a line number slipped in between path and reason
            // would fail.
            EXPECT_EQ(std::string(error.what()), path + ": cannot open: " + c.why);
        }
        // Opening a FIFO for reading normally blocks until someone opens it for writing, so the
        // time taken shows whether the reader looked at the kind of file first.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name << ": waited";
    }
}

// The counts fit in an int but stand beside only a few values. They have to come back as written,
// without the reader taking them as the amount of data to expect.
TEST(MayaAsciiDocumentCounts, HugeStatedCountsAreOnlyNumbers) {
    TempDir dir;
    const MaDocument doc = readScene(dir,
                                    "createNode mesh -n \"m\";\n"
                                    "setAttr -s 2000000000 \".vt[0:1999999999]\" 1 2 3;\n"
                                    "setAttr \".iog[0].og[0].gcl\" -type \"componentList\" 2000000000 \"f[0]\";\n"
                                    "setAttr -ch 2000000000 \".ed[0:0]\" 0 1 0;\n");
    const MaNode& mesh = nodeNamed(doc, "m");
    const MaSetting& vt = onlySetting(mesh, "vt");
    EXPECT_EQ(vt.size, 2000000000);
    EXPECT_EQ(vt.last, 1999999999);
    EXPECT_EQ(texts(vt), (Strings{"1", "2", "3"}));
    EXPECT_EQ(texts(onlySetting(mesh, "iog[0].og[0].gcl")), (Strings{"2000000000", "f[0]"}));
    // The number after -ch is taken as that flag's value and is not mistaken for the size, which
    // only -s sets.
    EXPECT_EQ(onlySetting(mesh, "ed").size, -1);
}

// Many nodes looked up by name, many connections undone, and one large array: a
// lookup or removal that scanned would make this take minutes, not a moment.
TEST(MayaAsciiDocumentScale, ManyNodesAndLargeArrays) {
    constexpr int kNodes = 100000;
    constexpr int kPoints = 1000000;
    std::string text = "//Maya ASCII 2020 scene\n";
    for (int i = 0; i < kNodes; ++i) text += "createNode transform -n \"t" + std::to_string(i) + "\";\n";
    for (int i = 0; i < kNodes; ++i) {
        const std::string name = "t" + std::to_string(i);
        // Uses both ways to reach a node: select makes it current for ".v", and the full name in
        // the next command looks it up again.
        text += "select -ne " + name + ";\nsetAttr \".v\" no;\nsetAttr \"" + name + ".tx\" 1;\n";
        // Every connection ends at t0.t, so finding one to remove by its destination alone would
        // still leave all of them to search.
        text += "connectAttr \"" + name + ".t\" \"t0.t\";\n";
    }
    // Undoes the even half, which leaves 50,000 connections with t1's in front.
    for (int i = 0; i < kNodes; i += 2) text += "disconnectAttr \"t" + std::to_string(i) + ".t\" \"t0.t\";\n";
    text += "createNode mesh -n \"big\";\nsetAttr -s " + std::to_string(kPoints) + " \".vt[0:" +
            std::to_string(kPoints - 1) + "]\"";
    // One point to a line makes this a single command a million lines long with three million
    // values.
    for (int i = 0; i < kPoints; ++i) text += " 0.25 -0.5 1e-05\n";
    text += ";\n";

    TempDir dir;
    // The time includes writing the file, as readScene does both.
    const auto start = std::chrono::steady_clock::now();
    const MaDocument doc = readScene(dir, text);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    ASSERT_EQ(doc.nodes.size(), static_cast<std::size_t>(kNodes + 1));
    EXPECT_EQ(onlySetting(doc.nodes[kNodes - 1], "tx").line, kNodes + 4 + 4 * (kNodes - 1));
    EXPECT_EQ(doc.connections.size(), static_cast<std::size_t>(kNodes / 2));
    EXPECT_EQ(doc.connections.front().srcNode, "t1");
    const MaSetting& vt = onlySetting(doc.nodes.back(), "vt");
    EXPECT_EQ(vt.values.size(), static_cast<std::size_t>(3 * kPoints));
    EXPECT_EQ(vt.values.back().text, "1e-05");
    EXPECT_LT(seconds, 20.0);
}

// Values are kept in one buffer with a two-byte start per value while a block of 64
// spans under 64 KiB; a long string in the middle must leave every value whole, and
// flags between the values must drop out of it.
TEST(MayaAsciiDocumentValues, LongAndShortValuesComeBackWhole) {
    // At 70,000 characters this one value alone is longer than the 65,536 that a two-byte start
    // can reach.
    const std::string longText(70000, 'x');
    std::string body = "createNode transform -n \"n\";\nsetAttr \".a\"";
    Strings want;
    for (int i = 0; i < 100; ++i) {
        body += " " + std::to_string(i);
        want.push_back(std::to_string(i));
    }
    // The long string is value 100, the empty one 101 and -1 is 102. The "-k on" in between must
    // vanish, while -1, which also begins with a dash, must stay a value.
    body += " \"" + longText + "\" \"\" -k on -1";
    want.insert(want.end(), {longText, "", "-1"});
    for (int i = 0; i < 200; ++i) {
        body += " v" + std::to_string(i);
        want.push_back("v" + std::to_string(i));
    }
    body += ";\n";
    TempDir dir;
    const MaDocument doc = readScene(dir, body);
    const MaSetting& a = onlySetting(nodeNamed(doc, "n"), "a");
    EXPECT_EQ(texts(a), want);
    EXPECT_FALSE(a.values.quoted(99));
    EXPECT_TRUE(a.values.quoted(100));
    EXPECT_TRUE(a.values.quoted(101));
    EXPECT_FALSE(a.values.quoted(102));
    EXPECT_EQ(a.values.at(want.size() - 1).text, "v199");
    // There are 303 values, so 302 is the last valid index and 303 has to throw.
    EXPECT_THROW(a.values.at(want.size()), std::out_of_range);
}

// The up-front read over several settings and threads gives what maNumber and
// maInteger give one value at a time, or marks the value for them to report.
TEST(MayaAsciiDocumentValues, ValuesReadOnTheCoresMatchThoseReadOneByOne) {
    MaDocument doc;
    doc.path = "values.ma";
    const std::vector<std::string> awkward = {"0",     "-0",   "+1.5", "1e-05", "1e400", "nan", "inf",       "0x10",
                                              "2147483647", "-2147483648", "9999999999", "yes", "off", "1.",
                                              "x",     "",     " 1",   "1 "};
    std::vector<MaSetting> settings(5);
    // Very uneven sizes, one of them zero, so that the places where settings meet do not fall at
    // regular steps and an empty setting has to add nothing.
    const std::size_t sizes[] = {1, 0, 40000, 7, 70001};
    std::size_t n = 0;
    for (std::size_t k = 0; k < settings.size(); ++k) {
        settings[k].line = static_cast<int>(k + 1);
        for (std::size_t i = 0; i < sizes[k]; ++i, ++n) {
            // Every 97th value comes from the awkward list in turn: value 0 is "0", value 97 is
            // "-0", value 194 is "+1.5". The count runs on across the settings, so the list comes
            // round many times.
            const bool odd = n % 97 == 0;
            settings[k].values.push_back({odd ? awkward[n / 97 % awkward.size()] : std::to_string(n), n % 1001 == 5});
        }
    }
    std::vector<const MaSetting*> pointers;
    // The addresses are taken only once the settings are complete; a change to that vector's size
    // could leave them dangling.
    for (const MaSetting& s : settings) pointers.push_back(&s);
    const std::vector<double> numbers = maNumbers(pointers);
    const std::vector<int> integers = maIntegers(pointers);
    // The results are one flat list, the settings' values end to end, which is why a single
    // running index follows them below.
    ASSERT_EQ(numbers.size(), n);
    ASSERT_EQ(integers.size(), n);
    std::size_t at = 0, marked = 0;
    for (const MaSetting& s : settings)
        for (std::size_t i = 0; i < s.values.size(); ++i, ++at) {
            SCOPED_TRACE(s.values[i].text + " at " + std::to_string(at));
            // Stays NaN if maNumber throws, which is the mark the joint read has to leave. NaN
            // never equals itself, so it needs isnan and not EXPECT_EQ.
            double number = std::nan("");
            try {
                number = maNumber(doc, s, i);
            } catch (const MayaAsciiError&) {
            }
            if (std::isnan(number))
                EXPECT_TRUE(std::isnan(numbers[at]));
            else
                EXPECT_EQ(numbers[at], number);
            long integer = INT_MIN;
            try {
                integer = maInteger(doc, s, i);
            } catch (const MayaAsciiError&) {
            }
            // INT_MIN is the mark for "ask maInteger", so a value of just -2147483648 cannot be
            // told from it and is expected as marked, like anything outside the range of int.
            if (integer > INT_MIN && integer <= INT_MAX)
                EXPECT_EQ(integers[at], integer);
            else
                EXPECT_EQ(integers[at], INT_MIN);
            marked += integers[at] == INT_MIN;
        }
    // Makes sure the marked branch was really used; without it the comparison could pass on
    // ordinary numbers alone.
    EXPECT_GT(marked, 100u);
}

}  // namespace
