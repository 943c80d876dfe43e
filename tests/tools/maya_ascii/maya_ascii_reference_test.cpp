// Maya ASCII scenes that reference other files: each fixture folder is exported and the
// written file read back with OpenSceneGraph; what cannot be read in is a note, and
// the rest of the scene is exported.
#include "osghost/read_back.h"
#include "tool_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const kHead = "//Maya ASCII 2020 scene\nrequires maya \"2020\";\n"
                          "currentUnit -l centimeter -a degree -t film;\n";

// A unit triangle under the transform `name`, moved by `t`, in the default set.
std::string triangle(const std::string& name, const std::string& t = "0 0 0") {
    return "createNode transform -n \"" + name + "\";\n\tsetAttr \".t\" -type \"double3\" " + t +
           ";\ncreateNode mesh -n \"" + name + "Shape\" -p \"" + name +
           "\";\n\tsetAttr -s 3 \".vt[0:2]\" 0 0 0 1 0 0 0 1 0;\n"
           "\tsetAttr -s 3 \".ed[0:2]\" 0 1 0 1 2 0 2 0 0;\n"
           "\tsetAttr \".fc[0]\" -type \"polyFaces\" f 3 0 1 2;\n"
           "connectAttr \"" + name + "Shape.iog\" \":initialShadingGroup.dsm\" -na;\n";
}

std::string shader(const std::string& name, const std::string& color) {
    return "createNode lambert -n \"" + name + "\";\n\tsetAttr \".c\" -type \"float3\" " + color +
           ";\ncreateNode shadingEngine -n \"" + name + "SG\";\nconnectAttr \"" + name + ".oc\" \"" + name +
           "SG.ss\";\n";
}

// `file -r` as the application saves it, after its load line.
std::string reference(const std::string& ns, const std::string& path, const std::string& loadFlags = "") {
    return "file -rdi 1 -ns \"" + ns + "\"" + loadFlags + " -rfn \"" + ns + "RN\" -op \"v=0;\" -typ \"mayaAscii\" \"" +
           path + "\";\nfile -r -ns \"" + ns + "\" -dr 1 -rfn \"" + ns + "RN\" -op \"v=0;\" -typ \"mayaAscii\" \"" +
           path + "\";\n";
}

std::string edits(const std::string& node, const std::vector<std::string>& groups) {
    std::string out = "createNode reference -n \"" + node + "\";\n\tsetAttr \".ed\" -type \"dataReferenceEdits\"\n\t\t\"" +
                      node + "\"";
    for (const std::string& group : groups) out += "\n\t\t" + group;
    return out + ";\n";
}

struct Export {
    RunResult run;
    std::vector<TriangleGroup> groups;
};

// Writes the files (paths relative to a fresh folder) and exports scene/scene.ma.
Export exportFiles(const std::map<std::string, std::string>& files, const std::vector<std::string>& options = {}) {
    TempDir dir;
    for (const auto& [name, text] : files) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        writeText(dir.file(name), text);
    }
    std::vector<std::string> args{"export"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir.file("scene/scene.ma"));
    args.push_back("out.osgt");
    Export e;
    e.run = runOsghost(args, dir.file("scene"));
    if (e.run.exitCode == 0)
        if (osg::ref_ptr<osg::Node> root = readSceneFile(dir.file("scene/out.osgt"))) e.groups = exportedTriangles(*root);
    return e;
}

// The first corner of each exported triangle, with its group's colour.
std::vector<std::pair<osg::Vec3d, std::array<float, 3>>> corners(const Export& e) {
    std::vector<std::pair<osg::Vec3d, std::array<float, 3>>> out;
    for (const TriangleGroup& g : e.groups)
        for (const Triangle& t : g.triangles) out.emplace_back(t[0].position, g.color);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

using Corner0 = std::pair<osg::Vec3d, std::array<float, 3>>;
const std::array<float, 3> kGrey{0.5f, 0.5f, 0.5f}, kRed{1, 0, 0}, kBlue{0, 0, 1};

// Two references of one file: their nodes, sets and shader links under their
// namespaces; the reference nodes' edits (a parent, a setAttr, a set membership broken
// and one made through a placeholder) and a plain line naming a referenced node.
TEST(MayaAsciiReference, ReferencedNodesTakeTheirNamespaceAndTheEdits) {
    const std::string part = std::string(kHead) + triangle("tri", "20 0 0") + shader("red", "1 0 0") +
                             "disconnectAttr \"triShape.iog\" \":initialShadingGroup.dsm\";\n"
                             "connectAttr \"triShape.iog\" \"redSG.dsm\" -na;\n";
    const std::string scene =
        reference("A", "part.ma") + reference("B", "part.ma") + kHead +
        "createNode transform -n \"holder\";\n\tsetAttr \".t\" -type \"double3\" 0 10 0;\n" + shader("blue", "0 0 1") +
        edits("ARN", {"\"ARN\" 1", "0 \"|A:tri\" \"|holder\" \"-s -r \""}) +
        edits("BRN", {"\"BRN\" 3", "2 \"|B:tri\" \"translate\" \" -type \\\"double3\\\" 20 0 5\"",
                      "3 \"|B:tri|B:triShape.instObjGroups\" \"B:redSG.dagSetMembers\" \"-na\"",
                      "5 3 \"BRN\" \"|B:tri|B:triShape.instObjGroups\" \"BRN.placeHolderList[1]\" \"\""}) +
        "setAttr \"A:tri.s\" -type \"double3\" 2 2 2;\n"
        "connectAttr \"BRN.phl[1]\" \"blueSG.dsm\" -na;\n";
    const Export e = exportFiles({{"scene/scene.ma", scene}, {"scene/part.ma", part}});
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    EXPECT_EQ(corners(e), (std::vector<Corner0>{{osg::Vec3d(20, 0, 5), kBlue}, {osg::Vec3d(20, 10, 0), kRed}}))
        << e.run.err;

    TempDir dir;
    writeText(dir.file("scene.ma"), scene);
    writeText(dir.file("part.ma"), part);
    const RunResult info = runOsghost({"info", dir.file("scene.ma")}, dir.path());
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_TRUE(contains(info.out, "  holder (transform)\n    A:tri (transform)\n      A:triShape (mesh")) << info.out;
    EXPECT_TRUE(contains(info.out, "  B:tri (transform)\n    B:triShape (mesh")) << info.out;
    EXPECT_TRUE(contains(info.out, "set A:redSG: shader A:red (lambert), color 1 0 0")) << info.out;
}

// A file that references another: names nest their namespaces, and the edits of the
// inner reference kept by the outer file and by the scene both apply, the scene's last.
TEST(MayaAsciiReference, ANestedReferenceNestsNamespacesAndEdits) {
    const std::string inner = std::string(kHead) + triangle("tri");
    const std::string outer = reference("in", "inner.ma") + kHead +
                              edits("inRN", {"\"inRN\" 2", "2 \"|in:tri\" \"translate\" \" -type \\\"double3\\\" 1 7 0\"",
                                             "2 \"|in:tri\" \"translateZ\" \" 4\""});
    const std::string scene =
        "file -rdi 1 -ns \"out\" -rfn \"outRN\" \"outer.ma\";\nfile -rdi 2 -ns \"in\" -rfn \"out:inRN\" \"inner.ma\";\n"
        "file -r -ns \"out\" -dr 1 -rfn \"outRN\" \"outer.ma\";\n" +
        std::string(kHead) + edits("outRN", {"\"outRN\" 0", "\"out:inRN\" 1", "2 \"|out:in:tri\" \"translateY\" \" 3\""});
    const Export e = exportFiles({{"scene/scene.ma", scene}, {"scene/outer.ma", outer}, {"scene/inner.ma", inner}});
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    EXPECT_EQ(corners(e), (std::vector<Corner0>{{osg::Vec3d(1, 3, 4), kGrey}})) << e.run.err;
}

// A loop and a chain deeper than the limit stop with a note that names the files; what
// was read before stays.
TEST(MayaAsciiReference, LoopsAndDeepChainsStopWithTheChain) {
    {
        const Export e = exportFiles({{"scene/scene.ma", reference("L", "loop.ma") + kHead + triangle("own")},
                                      {"scene/loop.ma", reference("S", "scene.ma") + kHead + triangle("tri", "5 0 0")}});
        ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
        EXPECT_EQ(corners(e), (std::vector<Corner0>{{osg::Vec3d(0, 0, 0), kGrey}, {osg::Vec3d(5, 0, 0), kGrey}}));
        EXPECT_TRUE(contains(e.run.err, "reference \"L:SRN\" (scene.ma) makes a loop (")) << e.run.err;
        EXPECT_TRUE(contains(e.run.err, "/scene/scene.ma -> ") && contains(e.run.err, "/scene/loop.ma -> ")) << e.run.err;
    }
    std::map<std::string, std::string> files{{"scene/scene.ma", reference("d", "d1.ma") + kHead}};
    for (int i = 1; i <= 20; ++i)
        files["scene/d" + std::to_string(i) + ".ma"] = reference("d", "d" + std::to_string(i + 1) + ".ma") + kHead +
                                                       triangle("t", std::to_string(i) + " 0 0");
    const Export e = exportFiles(files);
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    EXPECT_EQ(e.groups.size(), 16u) << e.run.err;
    EXPECT_TRUE(contains(e.run.err, "is nested deeper than 16 references (")) << e.run.err;
    EXPECT_TRUE(contains(e.run.err, "/scene/d16.ma -> ") && contains(e.run.err, "/scene/d17.ma)")) << e.run.err;
}

// Files that each reference the next four times would be read 4^12 times: the reads
// stop at a thousand, with a note.
TEST(MayaAsciiReference, ReferencesFanningOutStopAtAThousandReads) {
    std::map<std::string, std::string> files;
    for (int i = 0; i <= 12; ++i) {
        std::string text;
        if (i < 12)
            for (const char* ns : {"a", "b", "c", "d"}) text += reference(ns, "f" + std::to_string(i + 1) + ".ma");
        files[i == 0 ? "scene/scene.ma" : "scene/f" + std::to_string(i) + ".ma"] = text + kHead;
    }
    files["scene/f12.ma"] += triangle("t");
    const Export e = exportFiles(files);
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    EXPECT_TRUE(contains(e.run.err, "the scene has read 1000 references already: left out")) << e.run.err;
}

// An edit list is applied up to where it stops making sense, and the note says where.
TEST(MayaAsciiReference, AnEditListIsReadUpToAnEditOfAnUnknownKind) {
    const std::string scene = reference("P", "part.ma") + kHead +
                              edits("PRN", {"\"PRN\" 2", "2 \"|P:tri\" \"translate\" \" -type \\\"double3\\\" 0 3 0\"",
                                            "42 \"|P:tri\" \"translate\""});
    const Export e = exportFiles({{"scene/scene.ma", scene}, {"scene/part.ma", std::string(kHead) + triangle("tri")}});
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    EXPECT_EQ(corners(e), (std::vector<Corner0>{{osg::Vec3d(0, 3, 0), kGrey}})) << e.run.err;
    EXPECT_TRUE(contains(e.run.err, "/scene/scene.ma:7: edit 2 of \"PRN\" is not one this reader knows; the rest read over"))
        << e.run.err;
}

// Lines are told apart by file: a fault in the referenced file, and one in the scene
// after its references, each names its own file and line.
TEST(MayaAsciiReference, AFaultNamesItsOwnFileAndLine) {
    const std::string badFace = "\tsetAttr \".fc[0]\" -type \"polyFaces\" f 3 0 1 7;\n";
    const Export inPart = exportFiles({{"scene/scene.ma", reference("P", "part.ma") + kHead + triangle("own")},
                                       {"scene/part.ma", std::string(kHead) + triangle("tri") + badFace}});
    EXPECT_EQ(inPart.run.exitCode, 2);
    EXPECT_TRUE(contains(inPart.run.err, "/scene/part.ma:11: ")) << inPart.run.err;
    const Export inScene = exportFiles({{"scene/scene.ma", reference("P", "part.ma") + kHead + triangle("own") + badFace},
                                        {"scene/part.ma", std::string(kHead) + triangle("tri")}});
    EXPECT_EQ(inScene.run.exitCode, 2);
    EXPECT_TRUE(contains(inScene.run.err, "/scene/scene.ma:13: ")) << inScene.run.err;
}

struct LeftOutCase {
    const char* name;
    std::string referenceLines;                   // in the scene, before its own lines
    std::map<std::string, std::string> files;     // beside scene/scene.ma, relative to its parent folder
    std::vector<std::string> options;
    bool read;          // the referenced triangle is exported
    const char* note;   // on standard error; empty: none
};

void PrintTo(const LeftOutCase& c, std::ostream* os) { *os << c.name; }

const std::string kPart = std::string(kHead) + triangle("tri", "20 0 0");

class MayaAsciiReferenceLeftOut : public testing::TestWithParam<LeftOutCase> {};

TEST_P(MayaAsciiReferenceLeftOut, IsANoteAndTheSceneIsExported) {
    const LeftOutCase& c = GetParam();
    std::map<std::string, std::string> files = c.files;
    files["scene/scene.ma"] = c.referenceLines + kHead + triangle("own");
    const Export e = exportFiles(files, c.options);
    ASSERT_EQ(e.run.exitCode, 0) << e.run.err;
    std::vector<Corner0> expected{{osg::Vec3d(0, 0, 0), kGrey}};
    if (c.read) expected.push_back({osg::Vec3d(20, 0, 0), kGrey});
    EXPECT_EQ(corners(e), expected) << e.run.err;
    if (*c.note) {
        EXPECT_TRUE(contains(e.run.err, c.note)) << e.run.err;
    } else {
        EXPECT_FALSE(contains(e.run.err, "reference")) << e.run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MayaAsciiReferenceLeftOut,
    testing::Values(
        LeftOutCase{"Missing", reference("P", "gone.ma"), {}, {}, false, "reference \"PRN\" (gone.ma): not found: left out"},
        LeftOutCase{"OutsideTheFolder",
                    reference("P", "../elsewhere/part.ma"),
                    {{"elsewhere/part.ma", kPart}},
                    {},
                    false,
                    "elsewhere/part.ma is outside the model's folder (--allow-outside-paths lets it be read): left out"},
        LeftOutCase{"OutsideAllowed", reference("P", "../elsewhere/part.ma"), {{"elsewhere/part.ma", kPart}},
                    {"--allow-outside-paths"}, true, ""},
        LeftOutCase{"Binary", reference("P", "part.mb"), {{"scene/part.mb", "FOR4\0\0\0\x20Maya"}}, {}, false,
                    "part.mb is a Maya binary file, not Maya ASCII: left out"},
        LeftOutCase{"OfAnotherType",
                    "file -r -ns \"P\" -rfn \"PRN\" -typ \"FBX\" \"part.fbx\";\n",
                    {{"scene/part.fbx", kPart}},
                    {},
                    false,
                    "reference \"PRN\" (part.fbx) is of type \"FBX\", not Maya ASCII: left out"},
        LeftOutCase{"Unloaded", reference("P", "part.ma", " -dr 1"), {{"scene/part.ma", kPart}}, {}, false,
                    "reference \"PRN\" (part.ma) is unloaded in the scene: left out"},
        LeftOutCase{"Unreadable", reference("P", "part.ma"), {{"scene/part.ma", kPart + "setAttr \".t\" \"open;\n"}}, {},
                    false, "part.ma:11: a string begins here and is not closed on its line"},
        LeftOutCase{"FoundByItsName", reference("P", "D:/project/scenes/part.ma"), {{"scene/part.ma", kPart}}, {}, true,
                    "(D:/project/scenes/part.ma): not where its path says, read from "}));

// The referencing scene that seeds the fuzzer reads whole.
TEST(MayaAsciiReference, TheReferencingFixtureExportsWhole) {
    TempDir dir;
    const RunResult run = runOsghost({"export", modelPath("referencing.ma"), "out.osgt"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(contains(run.err, "left out") || contains(run.err, "does not hold")) << run.err;
    osg::ref_ptr<osg::Node> root = readSceneFile(dir.file("out.osgt"));
    ASSERT_TRUE(root);
    EXPECT_EQ(exportedTriangles(*root).size(), 3u);
}

}  // namespace
