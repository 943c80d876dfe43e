#pragma once
// The records passed between the stages that read a Maya ASCII (.ma) file: the file's
// nodes with the attribute values it sets on them, and the connections between them,
// exactly as written (no MEL is run; only the commands of a saved scene are read).
// maya_ascii_document.cpp makes them; the mesh, transform and generator stages and
// read_maya_ascii.cpp, which fills the host scene, read them.
#include <cstddef>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// A file that cannot be read, as "FILE:LINE: reason", or "FILE: reason" when no line
// is at fault (the file cannot be opened).
class MayaAsciiError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One word, number or quoted string of a command (quotes removed, escapes resolved).
struct MaValue {
    std::string text;
    bool quoted = false;
};

// What one setAttr sets on one attribute.
struct MaSetting {
    // The index range that ends the attribute path: ".vt[3:5]" gives 3 and 5, ".vt[4]"
    // gives 4 and 4; -1 and -1 when the path ends without one (".t").
    long first = -1, last = -1;
    std::string type;  // -type as given ("double3", "polyFaces", "componentList", "string"); empty: none
    long size = -1;    // -s N as given (a hint only, never trusted for allocation); -1: none
    std::vector<MaValue> values;
    int line = 0;  // of the setAttr command
};

struct MaNode {
    std::string type;    // createNode TYPE
    std::string name;    // -n, after any rename, as written (no path)
    std::string parent;  // -p or `parent` as written: a name or a "|a|b" path; empty: the world
    // The node `parent` named when the file set it, or at the file's end for a node
    // made later; -1: none made.
    long parentIndex = -1;
    int parentLine = 0;  // of the command that set `parent`
    // Further parents given by `parent -add`: the node is instanced under each; their
    // nodes and lines beside them, as for parentIndex and parentLine.
    std::vector<std::string> extraParents;
    std::vector<long> extraParentIndices;
    std::vector<int> extraParentLines;
    bool shared = false;  // -s: a node the application already has (lambert1, initialShadingGroup)
    int line = 0;         // of createNode (or of the first select of a node never created)
    // The attribute path without its trailing index range ("t", "vt", "uvst[0].uvsp",
    // "iog[0].og[1].gcl"), as the file spells it (short or long names), to what was set
    // on it, in file order; several chunks of one array are several settings.
    std::map<std::string, std::vector<MaSetting>> attributes;
};

// connectAttr SRC DST: node names as written (a name or a path), attributes as written.
struct MaConnection {
    std::string srcNode, srcAttr, dstNode, dstAttr;
    // The nodes the names referred to when the file connected them; -1 for a node the
    // file never made (a default one of the application's, such as :initialShadingGroup).
    long srcIndex = -1, dstIndex = -1;
    bool nextAvailable = false;  // -na
    int line = 0;
    // When srcNode is a DAG path that leads to srcIndex: its nodes, first component
    // first; empty otherwise.
    std::vector<long> srcPath{};
};

// Lines of the records are positions in reading order over the scene and the files it
// references: from `first` on (up to the next source's), position p is line p - shift
// of `path`. A scene without references has one source, its lines their own positions.
struct MaSource {
    int first = 1;
    int shift = 0;
    std::string path;
};

struct MaDocument {
    std::string path;                  // as given to the reader
    std::string linearUnit = "cm";     // currentUnit -l, in the file's spelling ("cm", "centimeter", "m", "in", ...)
    std::string angularUnit = "deg";   // currentUnit -a ("deg", "degree", "rad", "radian", ...)
    int linearUnitLine = 0, angularUnitLine = 0;  // of the currentUnit that set them; 0: the defaults
    std::vector<MaNode> nodes;         // in file order
    std::vector<MaConnection> connections;
    std::vector<std::string> notes;    // commands, flags and values read over, each kind once, for `osghost info`
    std::vector<MaSource> sources;     // in position order; empty: every line is one of `path`
};

struct MaReadOptions {
    bool allowOutsidePaths = false;  // let referenced files be read outside the scene's folder
};

// Reads the file: opened once without blocking, and read only when it is a regular
// file, so that a FIFO put in its place cannot hold the reader. Throws MayaAsciiError
// on a file that cannot be opened or read as Maya ASCII: truncated, an unbalanced
// quote, a setAttr or connectAttr of a node never made, a malformed index range. Lines
// end in LF, CRLF or CR. Never allocates by a count the file states.
// Files referenced with `file -r` are read in, their nodes under the reference's
// namespace, and the reference nodes' edits applied (maya_ascii_references.h); one that
// cannot be read is a note, and the rest of the scene is read.
MaDocument readMayaAsciiDocument(const std::string& path, const MaReadOptions& options = {});

// Values of a setting read as numbers; MayaAsciiError "FILE:LINE: ..." when one is not.
double maNumber(const MaDocument& doc, const MaSetting& setting, std::size_t index);
long maInteger(const MaDocument& doc, const MaSetting& setting, std::size_t index);  // also "yes"/"no", "true"/"false" as 1/0
// The setting that sets a value last among the names considered, with the index of
// the wanted value in it; the file's line order decides, not the spelling, and a
// setAttr without values (-k off, -l on) only changes flags.
struct MaFound {
    const MaSetting* setting = nullptr;
    std::size_t index = 0;
};
void maConsider(const MaNode& node, const char* name, std::size_t index, MaFound& found);
// The last setting with values among these names (short and long), or null.
const MaSetting* maLastSetting(const MaNode& node, std::initializer_list<const char*> names);

// Throws MayaAsciiError "FILE:LINE: reason", FILE the one that holds the position `line`.
[[noreturn]] void maFail(const MaDocument& doc, int line, const std::string& reason);
// "FILE:LINE" of a position.
std::string maWhere(const MaDocument& doc, int line);
// Throws MayaAsciiError "FILE: reason", for the file as a whole (it cannot be opened).
[[noreturn]] void maFailFile(const MaDocument& doc, const std::string& reason);
