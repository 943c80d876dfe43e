// The linear OBJ reader's own reading of material libraries against the one through
// Assimp's OBJ reader: the same materials, property for property and byte for byte,
// the same table and the same declines, on libraries the test writes.
#include "obj/mtl_library.h"
#include "obj/obj_materials.h"
#include "tool_test_support.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/material.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// Turns one reading into text, so that a single EXPECT_EQ compares two of them and a mismatch
// shows as readable lines. What a declined reading left in m is listed too, so both ways must
// agree on that as well.
std::string digest(bool read, const ObjMaterials& m, const ObjDecline& decline) {
    std::ostringstream out;
    out << (read ? "read" : "declined: " + decline.text()) << '\n';
    for (const aiMaterial* material : m.materials) {
        out << "material\n";
        for (unsigned int p = 0; p < material->mNumProperties; ++p) {
            const aiMaterialProperty& q = *material->mProperties[p];
            // The type and semantic stand beside the bytes, so two properties with equal bytes but
            // different types still differ.
            out << "  " << q.mKey.C_Str() << ' ' << q.mSemantic << ' ' << q.mIndex << ' ' << q.mType << ' ';
            for (unsigned int b = 0; b < q.mDataLength; ++b) {
                char hex[4];
                // Without the cast a byte such as 0xff would be sign-extended where char is signed
                // and print as ffffffff, cut to fit the buffer; with it the text is "ff".
                std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(q.mData[b]));
                out << hex;
            }
            out << '\n';
        }
    }
    // Copied into an ordered map, so that the order of the lines depends on the names alone and
    // not on how the table keeps them.
    std::map<std::string, int> index(m.table.index.begin(), m.table.index.end());
    for (const auto& [name, i] : index) out << "index " << name << ' ' << i << '\n';
    // The libraries are listed as they stand, so a difference in their order is a difference in
    // the digest.
    for (const ObjLibraryEffect& e : m.table.libraries) out << "library " << e.current << ' ' << e.created << '\n';
    return out.str();
}

// The digests of the two public ways, and beside them what the library reader says when called
// directly. Equal digests alone would not tell who did the work, since readObjMaterials can hand a
// library over to Assimp's reader and still match.
struct Both {
    std::string assimp, own;
    MtlReading reading;
    std::string left;  // why the own reading left it to Assimp's
};

// Reads the same lines three times: through Assimp, through readObjMaterials, and through
// readMtlLibraries alone. Each reading gets its own file system, materials and decline, so nothing
// one leaves behind can reach the next.
Both readBoth(const std::string& model, const std::vector<std::string>& lines) {
    Both both;
    {
        Assimp::DefaultIOSystem files;
        ObjMaterials m;
        ObjDecline d;
        const bool read = readObjMaterialsWithAssimp(model, lines, files, m, d);
        both.assimp = digest(read, m, d);
    }
    {
        Assimp::DefaultIOSystem files;
        ObjMaterials m;
        ObjDecline d;
        const bool read = readObjMaterials(model, lines, files, m, d);
        both.own = digest(read, m, d);
    }
    Assimp::DefaultIOSystem files;
    ObjMaterials m;
    ObjDecline d;
    // Only the returned kind and the decline's text are kept from this third reading; its
    // materials are not compared, as the second reading already covers them.
    both.reading = readMtlLibraries(model, lines, files, m.materials, m.table, d);
    both.left = d.text();
    return both;
}

// The temporary stream is closed at the end of the statement, so the file is complete before a
// reader opens it. Binary mode keeps \r\n and null bytes as the cases give them.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct Case {
    const char* name;
    std::string library;  // written as NAME.mtl beside the model
    std::vector<std::string> lines;  // the model's material lines; "mtllib NAME.mtl" where empty
    bool own;  // read without Assimp's reader
};

TEST(MtlLibrary, MakesAssimpsMaterials) {
    const std::string plain = "newmtl red\nKa 0.1 0.2 0.3\nKd 1 0 0\nKs 0.5 0.5 0.5\nKe 0 0 0.25\nNs 96.078431\n"
                              "Ni 1.45\nd 0.75\nillum 2\n";
    // The nul_byte case passes its length, 37, because a string built from the literal alone would
    // end at the embedded null: four lines of 9 characters and the null itself. Cases with own set
    // to false must still give Assimp's digest, since readObjMaterials hands them over.
    const std::vector<Case> cases = {
        {"plain", plain, {}, true},
        {"crlf_tabs_comments", "# exported\r\nnewmtl a\r\n\tKd 0.2 0.4 0.6\r\n   Ns 10\r\n\r\n# end\r\nnewmtl b\r\n", {}, true},
        {"lower_case_and_short_colours", "newmtl a\nkd 0.5\nks 0.1 0.2 0.3\nke 1\nns 3\nni 2\n", {}, true},
        {"values_left_out", "newmtl a\nd\nNs \nNi\nnewmtl b\nTr\n", {}, true},
        {"transparency", "newmtl a\nTr 0.25\nTf 0.1 0.2 0.3\nnewmtl b\nd 0.5\nTr 0.5\nnewmtl c\nTr 0.5\nd 0.125\n", {}, true},
        {"illum_models", "newmtl a\nillum 0\nnewmtl b\nillum 1\nnewmtl c\nillum 2\nnewmtl d\nillum 7\nnewmtl e\nillum\n", {}, true},
        {"maps", "newmtl a\nmap_Kd wood.png\nmap_Ka amb.tga\nmap_Ks spec.jpg\nmap_Ke glow.png\nmap_d alpha.png\n"
                 "map_bump bump.png\nmap_Kn normal.png\nmap_disp disp.png\nmap_Ns gloss.png\n"
                 "newmtl b\nbump b.png\ndisp d.png\nmap_emissive e.png\nmap_KD mixed.png\nbUMP b2.png\n", {}, true},
        {"map_options", "newmtl a\nmap_Kd -clamp on -o 1 2 3 -s 2 2 2 -t 0 0 0 wood.png\n"
                        "map_Ka -blendu off -blendv on -boost 2 -texres 512 -imfchan r -mm 0 1 amb.png\n"
                        "map_bump -bm 0.5 -clamp ON bump.png\nmap_Kn -clamp off normal.png\nmap_d -clamp o x.png\n"
                        "map_Ks -unknown spec.png\nmap_Ns -o 1 1\n", {}, true},
        {"map_names", "newmtl a\nmap_Kd my wood.png\nmap_Ka trailing.png  \nmap_Ks\nmap_Ke -clamp\n", {}, true},
        {"names", "newmtl  spaced  name \nKd 1 1 1\nnewmtl\nKd 0.5 0.5 0.5\nnewmtl a\nnewmtl spaced  name\nKs 1 0 0\n", {}, true},
        {"first_line_indented", "  newmtl skipped\nnewmtl kept\nKd 1 0 0\n", {}, true},
        {"last_line_without_end", "newmtl a\nKd 0.1 0.2 0.3", {}, true},
        {"empty", "", {}, true},
        {"numbers", "newmtl a\nKd 1e-2 .5 +0.25\nNs 1.5E3\nNi -2\nd 1,5\nKs 0.1x 2 3\n", {}, true},
        {"usemtl_before_library", plain, {"usemtl red", "mtllib usemtl_before_library.mtl", "usemtl red"}, true},
        {"usemtl_unknown", plain, {"mtllib usemtl_unknown.mtl", "usemtl blue", "usemtl red", "usemtl DefaultMaterial"}, true},
        {"statements_before_newmtl", "Kd 1 0 0\nnewmtl a\n", {"usemtl x", "mtllib statements_before_newmtl.mtl"}, true},
        {"library_twice", "newmtl a\nKd 1 0 0\nnewmtl b\n",
         {"mtllib library_twice.mtl", "usemtl a", "mtllib library_twice.mtl", "usemtl b"}, true},
        {"no_library", "", {"usemtl a", "usemtl b"}, true},
        {"nothing", "", {}, true},
        // Left to Assimp's reader, or declined as it would be.
        {"missing_library", "", {"mtllib none.mtl", "usemtl red"}, false},
        {"trailing_blank_in_name", plain, {"mtllib trailing_blank_in_name.mtl ", "usemtl red"}, false},
        {"nothing_current", "# none, nothing made\n", {}, true},
        {"colour_left_out", "newmtl a\nka 1 \n", {}, false},
        {"statement_before_any_material", "Kd 1 0 0\nnewmtl a\n", {}, false},
        {"nul_byte", std::string("newmtl a\nKd 1 0 0\n\0Kd 0 1 0\nnewmtl b\n", 37), {}, false},
        {"form_feed", "newmtl a\nKd 1 \f0 0\n", {}, false},
        {"byte_order_mark", "\xef\xbb\xbfnewmtl a\nKd 1 0 0\n", {}, false},
        {"bad_number", "newmtl a\nKd x 0 0\n", {}, false},
        {"nan", "newmtl a\nKd nan 1 1\nNs inf\n", {}, true},
        {"huge_number", "newmtl a\nKd 123456789012345678901234567890 0 0\nNs 1e99999999999\n", {}, true},
        {"huge_line", "newmtl a\nKd 1 0 0 " + std::string(100000, '7') + "\nmap_Kd " + std::string(5000, 'x') + "\n", {}, false},
        {"huge_line_of_words", "newmtl a\nKd 1 0 0" + [] {
             // Builds 200000 copies of " 1", so 400000 characters on the one Kd line. Here the
             // length comes from many short words, where huge_line has a single word of 100000
             // digits.
             std::string words;
             for (int i = 0; i < 200000; ++i) words += " 1";
             return words;
         }() + "\n", {}, false},
        {"huge_name", "newmtl " + std::string(2000, 'n') + "\nKd 1 0 0\n", {}, false},
        {"unknown_statements", "newmtl a\nPr 0.5\naniso 1\nsharpness 60\nrefl -type sphere r.png\nnorm n.png\n", {}, false},
        {"keywords_in_capitals", "newmtl a\nMAP_KD upper.png\n", {}, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(dir.file(std::string(c.name) + ".mtl"), c.library);
        std::vector<std::string> lines = c.lines;
        // A case without lines gets its own library and "usemtl a". The exception keeps "nothing"
        // truly empty, which is what that case is about. For "plain" the added usemtl names a
        // material its library does not define, since that has only red.
        if (lines.empty() && std::string(c.name) != "no_library" && std::string(c.name) != "nothing")
            lines = {std::string("mtllib ") + c.name + ".mtl", "usemtl a"};
        const Both both = readBoth(dir.file(std::string(c.name) + ".obj"), lines);
        // Checked for every case, whoever read it: a library left to Assimp's reader must come out
        // the same through the public function too.
        EXPECT_EQ(both.own, both.assimp);
        // Any kind other than Left counts as read without Assimp. This catches a reader that
        // starts leaving libraries it used to take, which the digests would not show.
        EXPECT_EQ(both.reading != MtlReading::Left, c.own) << both.left;
    }
}

// Assimp's reader fails on a library of 1 to 7 bytes, losing its stream (so it is not
// run on one here): the reading gives its message, and the file goes to Assimp.
TEST(MtlLibrary, DeclinesATooSmallLibraryAsAssimpsReaderFails) {
    TempDir dir;
    // The two texts are 1 and 7 bytes long, the ends of the range that Assimp's reader fails on.
    for (const std::string text : {"#", "# none\n"}) {
        write(dir.file("small.mtl"), text);
        Assimp::DefaultIOSystem files;
        ObjMaterials m;
        ObjDecline d;
        EXPECT_FALSE(readObjMaterials(dir.file("m.obj"), {"mtllib small.mtl", "usemtl a"}, files, m, d));
        EXPECT_EQ(d.text(), "its materials: File is too small");
        // A declined reading must not leave half-made materials in the caller's list.
        EXPECT_TRUE(m.materials.empty());
    }
}

// Libraries of random statements, numbers and options, each against Assimp's reading.
TEST(MtlLibrary, MakesAssimpsMaterialsFromRandomLibraries) {
    // "newmtl m" and "newmtl n" are the names the model lines below ask for. A bare "newmtl" and
    // an empty statement are in the pool as well, so nameless materials and lines of loose words
    // turn up.
    const std::vector<std::string> statements = {
        "newmtl m", "newmtl n", "newmtl", "Kd", "Ka", "Ks", "Ke", "Tf", "kd", "d", "Tr", "Ns", "Ni", "illum",
        "map_Kd", "map_Ka", "map_Ks", "map_Ke", "map_d", "map_bump", "bump", "map_Kn", "disp", "map_Ns", "# c", ""};
    // Words are drawn without regard to the statement before them, so options lack their arguments
    // and numbers stand where file names belong.
    const std::vector<std::string> words = {"0", "1", "0.5", "-2", "1e3", ".25", "+7", "3.", "on", "off", "-clamp",
                                            "-bm", "-o", "-s", "-mm", "-blendu", "a.png", "b c.png", "2"};
    // A fixed seed, so a library that fails turns up again under the same number when the test is
    // run again.
    std::mt19937 random(38);
    TempDir dir;
    for (int library = 0; library < 300; ++library) {
        std::string text;
        for (int line = 0; line < 12; ++line) {
            text += std::string(random() % 4 == 0 ? "  " : "") + statements[random() % statements.size()];
            // The number of words, 0 to 5, is drawn once when the loop starts and not again at
            // each step.
            for (unsigned int w = random() % 6; w > 0; --w) text += ' ' + words[random() % words.size()];
            text += random() % 5 == 0 ? "\r\n" : "\n";
        }
        const std::string name = "r" + std::to_string(library);
        write(dir.file(name + ".mtl"), text);
        SCOPED_TRACE(text);
        // "usemtl m" stands before the library and "usemtl n" after it, so names are looked up
        // both with no library read and with one.
        const Both both = readBoth(dir.file(name + ".obj"), {"usemtl m", "mtllib " + name + ".mtl", "usemtl n"});
        EXPECT_EQ(both.own, both.assimp);
        // Stops at the first mismatch, whose library the trace prints whole. Who read the library
        // is not checked, since a random one may go either way.
        if (both.own != both.assimp) break;
    }
}

}  // namespace
