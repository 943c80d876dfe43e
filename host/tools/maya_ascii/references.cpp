// Finding a referenced file, naming its nodes, and reading a reference node's edits.
#include "maya_ascii/references.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>

namespace {

// Locates the file a reference names, puts node names under a prefix, turns a reference node's
// stored edit list into commands, and compares attribute paths. The free functions keep no state
// between calls. The edit reader is a cursor over a flat list of values: each kind number decides
// how many values follow, so an edit must take exactly its own values or the next one is read from
// the wrong place. Reading stops at the first value that does not fit, and the edits gathered
// before it are still returned.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/a.ma" the slash is at 0 and substr would give an empty string, not the root.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// True for directories too, since stat succeeds on them; a failed stat for whatever reason counts
// as absent. The caller makes the further checks on what it finds.
bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// "C:/proj/a.ma": a path of another system, absolute there.
bool hasDriveLetter(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// The words of an edit's flag and value string (" -type \"double3\" 1 2 3"): quoted
// strings as one value, with \" and \\ resolved.
std::vector<MaValue> wordsOf(const std::string& text) {
    // The example above gives five words: -type, double3 (quoted), 1, 2 and 3. The quoted mark is
    // kept because isCount and strings tell numbers from strings by it.
    std::vector<MaValue> words;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
        } else if (c == '"') {
            MaValue value{std::string(), true};
            // An unclosed quote runs to the end of the text and still yields a word, as does an
            // empty pair of quotes.
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                // A backslash is dropped and the next character taken as it is, so \" does not end
                // the string.
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                value.text += text[i];
            }
            ++i;
            words.push_back(std::move(value));
        } else {
            // A quote also ends a bare word: ab"cd" gives two words, ab and cd.
            const std::size_t end = text.find_first_of(" \t\n\r\"", i);
            words.push_back(MaValue{text.substr(i, end == std::string::npos ? end : end - i), false});
            i = end == std::string::npos ? text.size() : end;
        }
    }
    return words;
}

bool isCount(const MaValue& value, long& out) {
    // Nine digits at most, so the value fits a 32-bit long and atol cannot overflow. A quoted "3"
    // is a string, never a count.
    if (value.quoted || value.text.empty() || value.text.size() > 9) return false;
    for (const char c : value.text)
        if (c < '0' || c > '9') return false;
    out = std::atol(value.text.c_str());
    return true;
}

MaValue word(const std::string& text) { return MaValue{text, true}; }

bool isPlaceholder(const std::string& plug) {
    return plug.find(".placeHolderList[") != std::string::npos || plug.find(".phl[") != std::string::npos;
}

class EditList {
public:
    explicit EditList(const MaValues& values) : values_(values) {}

    MaReferenceEdits read() {
        // Values are counted from 0 here but from 1 in the messages.
        if (values_.empty() || !values_[0].quoted) return stop("it does not begin with the reference node's name");
        at_ = 1;
        while (at_ < values_.size()) {
            long count = 0;
            // The tests run left to right, so the count is looked at only once it is known to
            // exist. A count of 0 is accepted and the loop below does nothing.
            if (!values_[at_].quoted || at_ + 1 >= values_.size() || !isCount(values_[at_ + 1], count))
                return stop("value " + std::to_string(at_ + 1) + " begins no REFERENCE_NODE COUNT group");
            const std::string group = values_[at_].text;
            at_ += 2;
            for (long k = 0; k < count; ++k)
                if (!edit())
                    return stop("edit " + std::to_string(k + 1) + " of \"" + group + "\" is not one this reader knows");
        }
        // The result is moved out, here and in stop, so an EditList serves for one read.
        return std::move(out_);
    }

private:
    MaReferenceEdits stop(const std::string& why) {
        out_.malformed = why;
        return std::move(out_);
    }

    // The next n values, all strings; false when the list ends or holds a number there.
    bool strings(std::size_t n, std::vector<std::string>& into) {
        into.clear();
        // Checked before the loop, so a huge n from the list fails here without reading past the
        // end.
        if (at_ + n > values_.size()) return false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!values_[at_ + i].quoted) return false;
            into.push_back(values_[at_ + i].text);
        }
        // The cursor moves only when all n values are strings; on failure it stays put, though
        // `into` may be partly filled.
        at_ += n;
        return true;
    }

    bool number(long& out) {
        if (at_ >= values_.size() || !isCount(values_[at_], out)) return false;
        ++at_;
        return true;
    }

    void command(const char* name, std::vector<MaValue> words,
                 std::vector<std::pair<std::string, std::string>> placeholders = {}) {
        words.insert(words.begin(), MaValue{name, false});
        out_.edits.push_back(MaReferenceEdit{std::move(words), std::move(placeholders)});
    }

    bool edit() {
        long kind = 0;
        if (!number(kind)) return false;
        std::vector<std::string> s;
        switch (kind) {
            case 0: {  // parent: child, new parent, flags
                if (!strings(3, s)) return false;
                std::vector<MaValue> words = wordsOf(s[2]);
                // An empty new parent means the world: child "a" gives parent -w "a", while a
                // parent "b" gives parent "a" "b".
                if (s[1].empty()) words.push_back(MaValue{"-w", false});
                words.push_back(word(s[0]));
                if (!s[1].empty()) words.push_back(word(s[1]));
                command("parent", std::move(words));
                return true;
            }
            case 2: {  // setAttr: node, attribute, flags and values
                if (!strings(3, s)) return false;
                std::vector<MaValue> words = wordsOf(s[2]);
                // The plug goes ahead of the flags and values: "n", "tx", " 5" gives setAttr
                // "n.tx" 5.
                words.insert(words.begin(), word(s[0] + "." + s[1]));
                command("setAttr", std::move(words));
                return true;
            }
            case 3:  // disconnectAttr: source, destination, flags
                if (!strings(3, s)) return false;
                command("disconnectAttr", {word(s[0]), word(s[1])});
                return true;
            case 5:
                return connection();
            case 1:  // addAttr: node, long name, short name, flags
                // The kinds that are skipped still have their strings counted off, since the next
                // kind number follows directly after them.
                return skip(4);
            case 4:  // deleteAttr: node, attribute, flags
                return skip(3);
            case 8:  // lockNode, unlock: node, attribute
            case 9:
                return skip(2);
            case 7: {  // relationship (light links, fcurves): type, node, N strings, M strings
                long n = 0, m = 0;
                // The order of the tests is the order of the list: each number must be read before
                // the strings it counts. The second and third calls to strings overwrite s, whose
                // contents are not needed.
                if (!strings(2, s) || !number(n) || !strings(static_cast<std::size_t>(n), s) || !number(m) ||
                    !strings(static_cast<std::size_t>(m), s))
                    return false;
                ++out_.readOver;
                return true;
            }
            default:
                return false;
        }
    }

    bool skip(std::size_t n) {
        std::vector<std::string> s;
        if (!strings(n, s)) return false;
        ++out_.readOver;
        return true;
    }

    // 5 0 RN SRC DST SRC_PLACEHOLDER DST_PLACEHOLDER FLAGS: a connection made through
    // placeholders at both ends; 5 3 RN SRC PLACEHOLDER DST and 5 4 RN DST PLACEHOLDER
    // SRC: one end a plug of the reference, the other its placeholder, which the
    // scene's own connectAttr names, or given in the last string.
    bool connection() {
        long ends = 0;
        std::vector<std::string> s;
        if (!number(ends)) return false;
        if (ends == 0) {
            if (!strings(6, s)) return false;
            std::vector<std::pair<std::string, std::string>> placeholders;
            // Either end may be a real plug instead of a placeholder; only true placeholders are
            // paired with the plug they stand for.
            if (isPlaceholder(s[3])) placeholders.emplace_back(s[3], s[1]);
            if (isPlaceholder(s[4])) placeholders.emplace_back(s[4], s[2]);
            command("connectAttr", {word(s[1]), word(s[2])}, std::move(placeholders));
            return true;
        }
        if (!strings(4, s)) return false;
        const std::string& plug = s[1];
        const std::string& placeholder = s[2];
        const std::string& other = s[3];
        std::vector<std::pair<std::string, std::string>> placeholders{{placeholder, plug}};
        // No usable other end: the string is empty or holds a flag. The edit then has no words and
        // carries only the placeholder pair, so whoever runs the edits must accept an empty
        // command.
        if (other.empty() || other[0] == '-') {
            out_.edits.push_back(MaReferenceEdit{{}, std::move(placeholders)});
        } else if (ends == 4) {
            // With 4 the reference's plug is the destination, so the other end comes first;
            // otherwise the plug is the source.
            command("connectAttr", {word(other), word(plug), MaValue{"-na", false}}, std::move(placeholders));
        } else {
            command("connectAttr", {word(plug), word(other), MaValue{"-na", false}}, std::move(placeholders));
        }
        return true;
    }

    const MaValues& values_;
    std::size_t at_ = 0;
    MaReferenceEdits out_;
};

// Applied to a part wherever it stands in a path. A name not listed is compared as written, so its
// short and long forms count as different.
const char* const kLongNames[][2] = {
    {"iog", "instObjGroups"}, {"og", "objectGroups"}, {"dsm", "dagSetMembers"}, {"gn", "groupNodes"},
    {"gid", "groupId"},       {"gcl", "objectGrpCompList"}, {"ss", "surfaceShader"}, {"msg", "message"},
    {"i", "inMesh"},          {"o", "outMesh"},      {"w", "worldMesh"},     {"ip", "inputPolymesh"},
    {"out", "output"},        {"oc", "outColor"},    {"c", "color"}};

struct PlugPart {
    std::string name;
    std::string index;  // empty: none written
};

// "iog[2].og" gives {instObjGroups, "[2]"} and {objectGroups, ""}. The index keeps its brackets
// and is compared as text, and an unwritten one stays empty so that maSamePlug can tell it from
// "[0]".
std::vector<PlugPart> plugParts(const std::string& path) {
    std::vector<PlugPart> parts;
    std::size_t at = 0;
    // With <= an empty path or a trailing dot still gives a last, empty part.
    while (at <= path.size()) {
        std::size_t end = path.find('.', at);
        if (end == std::string::npos) end = path.size();
        PlugPart part;
        part.name = path.substr(at, end - at);
        const std::size_t bracket = part.name.find('[');
        if (bracket != std::string::npos) {
            part.index = part.name.substr(bracket);
            part.name.erase(bracket);
        }
        for (const auto& names : kLongNames)
            if (part.name == names[0]) {
                part.name = names[1];
                break;
            }
        parts.push_back(std::move(part));
        at = end + 1;
    }
    return parts;
}

}  // namespace

bool maSamePlug(const std::string& specific, const std::string& general) {
    const std::vector<PlugPart> a = plugParts(specific), b = plugParts(general);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name) return false;
        // The arguments are not interchangeable: "dsm[4]" matches a general "dagSetMembers", but
        // "dagSetMembers" does not match a general "dsm[4]", because its missing index is read as
        // [0].
        if (i + 1 == a.size() && b[i].index.empty()) continue;
        const std::string& ia = a[i].index.empty() ? std::string("[0]") : a[i].index;
        const std::string& ib = b[i].index.empty() ? std::string("[0]") : b[i].index;
        if (ia != ib) return false;
    }
    return true;
}

MaReferencedFile findReferencedFile(const std::string& written, const std::string& referencingFile,
                                    const ModelFolder& folder) {
    MaReferencedFile found;
    if (written.empty()) {
        found.problem = "it names no file";
        return found;
    }
    std::string path = written;
    for (char& c : path)
        if (c == '\\') c = '/';
    const bool variable = path.find('$') != std::string::npos;
    const std::string here = folderOf(referencingFile);
    std::vector<std::pair<std::string, bool>> candidates;
    // A path with a variable or a drive letter cannot be looked up as written, so only its file
    // name is tried. From "/s/main.ma", "C:\p\a.ma" becomes "C:/p/a.ma" and the one candidate is
    // "/s/a.ma".
    if (!variable && !hasDriveLetter(path)) candidates.emplace_back(path[0] == '/' ? path : here + "/" + path, false);
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Without a folder in the path, the name is the path itself, and trying it again beside the
    // referencing file would gain nothing.
    if (!name.empty() && name != path) candidates.emplace_back(here + "/" + name, true);
    for (const auto& [candidate, byName] : candidates) {
        // Only a missing candidate leads on to the next. One that exists but is refused or
        // unreadable ends the search, so its reason is reported and no other file takes its place.
        if (!exists(candidate)) continue;
        const std::string refused = folder.refusal(candidate);
        if (!refused.empty()) {
            found.problem = candidate + " is " + refused;
            return found;
        }
        const std::string unreadable = regularFileProblem(candidate);
        if (!unreadable.empty()) {
            found.problem = candidate + " cannot be read: " + unreadable;
            return found;
        }
        found.path = candidate;
        found.byFileName = byName;
        return found;
    }
    found.problem = variable ? "not found (environment variables in the path are not expanded)" : "not found";
    return found;
}

std::string notMayaAscii(const std::string& text) {
    // compare stops at the end of a shorter text, so an empty file or one of under four characters
    // is simply no match.
    if (text.compare(0, 4, "FOR4") == 0 || text.compare(0, 4, "FOR8") == 0)
        return "a Maya binary file, not Maya ASCII";
    return std::string();
}

std::string maNamespaced(const std::string& name, const std::string& prefix,
                         const std::unordered_set<std::string>& keep) {
    // With an empty prefix, `keep` has no effect and the name comes back unchanged.
    if (prefix.empty() || name.empty()) return name;
    std::string out;
    out.reserve(name.size() + prefix.size() * 2);
    std::size_t at = 0;
    for (;;) {
        const std::size_t bar = name.find('|', at);
        const std::size_t end = bar == std::string::npos ? name.size() : bar;
        // The empty component before a leading '|' gets no prefix: with "NS:", "|a|:b" becomes
        // "|NS:a|:b". A component is looked up in `keep` whole, as written and before the prefix
        // is added.
        if (end > at && name[at] != ':' && (keep.empty() || keep.count(name.substr(at, end - at)) == 0)) out += prefix;
        out.append(name, at, end - at);
        if (bar == std::string::npos) break;
        out += '|';
        at = bar + 1;
    }
    return out;
}

// The EditList only refers to `values`, which outlives it here; the result is moved out and refers
// to nothing in the list.
MaReferenceEdits parseReferenceEdits(const MaValues& values) { return EditList(values).read(); }
