#pragma once
// Files a Maya ASCII scene references (`file -r`): where the referenced file is, whether
// it may be read, the names its nodes take in the scene, and the edits the reference
// node keeps (`.ed`, of type dataReferenceEdits) as commands to run after the file.
#include "maya_ascii/records.h"
#include "common/model_folder.h"

#include <cstddef>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

// References nested deeper than this are left out (a loop is caught before).
constexpr std::size_t kMaxReferenceDepth = 16;
// References read in one scene, however nested: files that each reference the next
// several times would otherwise be read an exponential number of times.
constexpr std::size_t kMaxReferencesRead = 1000;

struct MaReferencedFile {
    std::string path;         // the file to read; empty when there is none that may be
    std::string problem;      // why not
    bool byFileName = false;  // not where the path says, but by its file name beside the referencing file
};

// The file `written` names, as the application finds it: where the path says (a
// relative one from the referencing file's folder, '/' or '\' between folders), else
// by its file name beside the referencing file. Only a regular file the scene's folder
// rule allows is returned. Environment variables are not expanded.
MaReferencedFile findReferencedFile(const std::string& written, const std::string& referencingFile,
                                    const ModelFolder& folder);

// Why a referenced file's text is no Maya ASCII scene (a Maya binary file); empty when it may be one.
std::string notMayaAscii(const std::string& text);

// `name` (a node name or a "|a|b" path) with every component put under `prefix`
// ("NS:", or "NS:inner:"); components that start with ':' are in the root namespace,
// and those named in `keep` (shared nodes), stay as they are.
std::string maNamespaced(const std::string& name, const std::string& prefix,
                         const std::unordered_set<std::string>& keep);

// One edit of a reference node, as a command for the document's reader: "setAttr",
// "connectAttr", "disconnectAttr" or "parent", its words after the command name.
struct MaReferenceEdit {
    std::vector<MaValue> words;
    // For a connection through one of the reference node's placeholders
    // ("RN.placeHolderList[3]"): the placeholder plug and the plug it stands for.
    std::vector<std::pair<std::string, std::string>> placeholders;
};

struct MaReferenceEdits {
    std::vector<MaReferenceEdit> edits;  // in the order the list holds them
    std::size_t readOver = 0;            // edits of other kinds (addAttr, deleteAttr, locks, links)
    std::string malformed;               // where the list stops making sense; empty when it does not
};

// The edits of a `.ed` setting: the reference node's name, then groups of
// "REFERENCE_NODE" COUNT followed by COUNT edits, each a kind number and its strings.
MaReferenceEdits parseReferenceEdits(const MaValues& values);

// Whether two attribute paths name the same plug: short or long names ("iog",
// "instObjGroups") of the attributes that links and geometry go through, an element
// without an index being element 0, except that the last element of `general` without
// an index matches any (a disconnection "-na" from a multi such as dagSetMembers).
bool maSamePlug(const std::string& specific, const std::string& general);
