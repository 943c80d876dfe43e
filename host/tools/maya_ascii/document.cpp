// Reads a Maya ASCII file into a MaDocument: a small lexer for the subset of MEL that saved
// scenes use (words, quoted strings, comments, commands ended by ';'), and a reader for
// each command that shapes the scene. Nothing is evaluated and no count written in the
// file decides an allocation: every word kept is one the file holds.
#include "maya_ascii/records.h"
#include "maya_ascii/references.h"
#include "common/model_folder.h"
#include "common/printable.h"
#include "common/safe_open.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
// The file's text, opened as every reader opens one; with a folder, only where its
// rule allows.
std::string readWholeFile(const MaDocument& doc, const ModelFolder* folder = nullptr) {
    SafeFile file(doc.path, folder);
    if (!file.isOpen()) maFailFile(doc, "cannot open: " + file.problem());
    std::string text;
    if (!file.readAll(text)) maFailFile(doc, "cannot read: " + file.problem());
    return text;
}

// ---------------------------------------------------------------------------------------
// Words of one command.

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
// Lines end in LF, CRLF or, in files saved on old Macs, CR alone.
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

std::string unescape(const char* begin, const char* end) {
    std::string text;
    text.reserve(static_cast<std::size_t>(end - begin));
    for (const char* p = begin; p != end; ++p) {
        if (*p != '\\' || p + 1 == end) {
            text += *p;
            continue;
        }
        switch (*++p) {
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'r': text += '\r'; break;
            case '"': text += '"'; break;
            case '\\': text += '\\'; break;
            default:  // not an escape MEL defines: kept as written
                text += '\\';
                text += *p;
        }
    }
    return text;
}

// Where a run of a long command's words begins, for a thread to store it from.
struct Run {
    const char* pos;  // the first word's first character (a string's opening quote)
    std::size_t word, byte;
};

// Runs this many words long; a command of fewer than two is stored by one thread.
constexpr std::size_t kRunWords = std::size_t{1} << 15;

// Counts the words of a command and their bytes, so that the second pass stores them
// without growing (an escape only shortens its string), and notes where runs begin.
struct CountingSink {
    std::vector<Run>& runs;
    std::size_t count = 0, bytes = 0, longest = 0;
    bool escapes = false;
    void word(const char* begin, const char* end) { token(begin, begin, end); }
    void quoted(const char* begin, const char* end, bool escaped) {
        token(begin - 1, begin, end);
        escapes = escapes || escaped;
    }
    void token(const char* at, const char* begin, const char* end) {
        const auto length = static_cast<std::size_t>(end - begin);
        if (count % kRunWords == 0) runs.push_back(Run{at, count, bytes});
        ++count;
        bytes += length;
        longest = std::max(longest, length);
    }
};

// Stores one run's words at the places the count gave them.
struct RunSink {
    MaValues& words;
    std::size_t index, byte;
    void word(const char* begin, const char* end) { store(begin, end, false); }
    void quoted(const char* begin, const char* end, bool) { store(begin, end, true); }
    void store(const char* begin, const char* end, bool quoted) {
        const auto length = static_cast<std::size_t>(end - begin);
        words.set(index++, byte, std::string_view(begin, length), quoted);
        byte += length;
    }
};

struct StoringSink {
    MaValues& words;
    void word(const char* begin, const char* end) {
        words.append(std::string_view(begin, static_cast<std::size_t>(end - begin)), false);
    }
    void quoted(const char* begin, const char* end, bool escapes) {
        if (escapes)
            words.append(unescape(begin, end), true);
        else
            words.append(std::string_view(begin, static_cast<std::size_t>(end - begin)), true);
    }
};

class Lexer {
public:
    Lexer(const MaDocument& doc, const std::string& text)
        : doc_(doc), pos_(text.data()), end_(text.data() + text.size()) {
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ += 3;  // a byte-order mark some editors write
    }

    // The words of the next command, without its ';', and the line where it begins;
    // false at the end of the file.
    bool next(MaValues& words, int& line) {
        words.clear();
        const char* const start = pos_;
        const int startLine = line_;
        runs_.clear();
        CountingSink counter{runs_};
        if (!scan(counter, line)) return false;
        if (storeOnThreads(words, counter)) return true;
        words.reserve(counter.count, counter.bytes);
        pos_ = start;
        line_ = startLine;
        StoringSink store{words};
        scan(store, line);
        return true;
    }

private:
    // A long command's words stored by several threads at once, each a share of the
    // runs the count found; false when the command is short or holds a word the shared
    // storage cannot take (an escape, which the count does not measure, or a long string).
    bool storeOnThreads(MaValues& words, const CountingSink& counter) {
        if (runs_.size() < 2) return false;
        const std::size_t threads = std::min<std::size_t>(maReadThreads(), runs_.size());
        if (threads < 2 || counter.escapes || counter.longest > MaValues::kLongestShared) return false;
        words.resizeShared(counter.count, counter.bytes);
        const auto store = [&](std::size_t firstRun, std::size_t lastRun) {
            Lexer worker(*this);
            worker.pos_ = runs_[firstRun].pos;
            RunSink sink{words, runs_[firstRun].word, runs_[firstRun].byte};
            const std::size_t end = lastRun < runs_.size() ? runs_[lastRun].word : counter.count;
            while (sink.index < end) worker.token(sink);
        };
        std::vector<std::thread> workers;
        workers.reserve(threads - 1);
        const std::size_t each = (runs_.size() + threads - 1) / threads;
        for (std::size_t t = 1; t < threads && t * each < runs_.size(); ++t)
            workers.emplace_back(store, t * each, std::min(runs_.size(), (t + 1) * each));
        store(0, std::min(runs_.size(), each));
        for (std::thread& w : workers) w.join();
        return true;
    }

    // One word of a command that the count has read already.
    template <class Sink>
    void token(Sink& sink) {
        skipSpaceAndComments();
        const char c = *pos_;
        if (c == '"') {
            readString(sink);
        } else if (c == '(' || c == ')') {
            sink.word(pos_, pos_ + 1);
            ++pos_;
        } else {
            readWord(sink);
        }
    }

    template <class Sink>
    bool scan(Sink& sink, int& line) {
        bool inCommand = false;
        for (;;) {
            skipSpaceAndComments();
            if (pos_ == end_) {
                if (inCommand)
                    maFail(doc_, line, "the command that begins here has no ';' before the end of the file "
                                       "(is the file cut short?)");
                return false;
            }
            const char c = *pos_;
            if (c == ';') {
                ++pos_;
                if (inCommand) return true;
                continue;
            }
            if (!inCommand) {
                inCommand = true;
                line = line_;
            }
            token(sink);
        }
    }

    void newLine() {
        if (line_ < INT_MAX) ++line_;
    }

    // Past the line end at p (CRLF counts once).
    const char* afterLineEnd(const char* p) {
        newLine();
        return *p == '\r' && p + 1 != end_ && p[1] == '\n' ? p + 2 : p + 1;
    }

    bool commentStarts(const char* p) const { return p[0] == '/' && p + 1 != end_ && (p[1] == '/' || p[1] == '*'); }

    void skipSpaceAndComments() {
        while (pos_ != end_) {
            const char c = *pos_;
            if (isLineEnd(c)) {
                pos_ = afterLineEnd(pos_);
            } else if (isSpace(c)) {
                ++pos_;
            } else if (commentStarts(pos_) && pos_[1] == '/') {
                while (pos_ != end_ && !isLineEnd(*pos_)) ++pos_;
            } else if (commentStarts(pos_)) {
                skipBlockComment();
            } else {
                return;
            }
        }
    }

    void skipBlockComment() {
        const int startLine = line_;
        for (const char* p = pos_ + 2; p != end_;) {
            if (isLineEnd(*p)) {
                p = afterLineEnd(p);
            } else if (*p == '*' && p + 1 != end_ && p[1] == '/') {
                pos_ = p + 2;
                return;
            } else {
                ++p;
            }
        }
        maFail(doc_, startLine, "a /* comment begins here and never ends (is the file cut short?)");
    }

    // MEL strings end on their line; a newline inside one means its closing quote is
    // missing, and this line is where to look.
    template <class Sink>
    void readString(Sink& sink) {
        const char* const begin = pos_ + 1;
        bool escapes = false;
        const char* p = begin;
        for (;; ++p) {
            if (p == end_)
                maFail(doc_, line_, "a string begins here and the file ends before its closing quote "
                                    "(is the file cut short?)");
            if (*p == '"') break;
            if (isLineEnd(*p))
                maFail(doc_, line_, "a string begins here and is not closed on its line (an unbalanced quote?)");
            if (*p == '\\') {
                escapes = true;
                if (p + 1 != end_ && !isLineEnd(p[1])) ++p;
            }
        }
        sink.quoted(begin, p, escapes);
        pos_ = p + 1;
    }

    template <class Sink>
    void readWord(Sink& sink) {
        const char* const begin = pos_;
        while (pos_ != end_) {
            const char c = *pos_;
            if (isSpace(c) || c == ';' || c == '"' || c == '(' || c == ')' || commentStarts(pos_)) break;
            ++pos_;
        }
        sink.word(begin, pos_);
    }

    const MaDocument& doc_;
    const char* pos_;
    const char* const end_;
    int line_ = 1;
    std::vector<Run> runs_;  // of the command being read
};

// Text of the file as a message shows it: in quotes, printable, and not too long.
std::string shown(const std::string& text) {
    constexpr std::size_t kLongest = 80;
    if (text.size() <= kLongest) return "\"" + printable(text) + "\"";
    return "\"" + printable(text.substr(0, kLongest)) + "...\"";
}

bool isBare(const MaValues& words, std::size_t i, std::string_view text) {
    return !words.quoted(i) && words.text(i) == text;
}

bool hasParentheses(const MaValues& words) {
    for (std::size_t i = 0; i < words.size(); ++i)
        if (isBare(words, i, "(") || isBare(words, i, ")")) return true;
    return false;
}

// Saved scenes split long strings as ("piece" + "piece"): each parenthesised group becomes
// one value, its pieces joined.
void joinParentheses(const MaDocument& doc, MaValues& words, int line) {
    if (!hasParentheses(words)) return;
    MaValues joinedWords;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (isBare(words, i, ")")) maFail(doc, line, "a ')' in this command has no '(' before it");
        if (!isBare(words, i, "(")) {
            joinedWords.append(words.text(i), words.quoted(i));
            continue;
        }
        MaValue joined;
        int depth = 1;
        std::size_t k = i + 1;
        for (; k < words.size(); ++k) {
            if (isBare(words, k, "(")) {
                ++depth;
            } else if (isBare(words, k, ")")) {
                if (--depth == 0) break;
            } else if (!isBare(words, k, "+")) {
                joined.text += words.text(k);
                joined.quoted = joined.quoted || words.quoted(k);
            }
        }
        if (k == words.size()) maFail(doc, line, "a '(' in this command is never closed");
        joinedWords.push_back(joined);
        i = k;
    }
    words = std::move(joinedWords);
}

// ---------------------------------------------------------------------------------------
// Flags and operands.

enum class Argument { None, Value, Boolean };

struct KnownFlag {
    const char* shortName;
    const char* longName;
    Argument argument;
};

struct Flag {
    std::string name;  // the short name
    std::string value;
};

struct Command {
    std::vector<std::string> operands;
    std::vector<Flag> flags;

    const Flag* flag(const char* name) const {
        for (const Flag& f : flags)
            if (f.name == name) return &f;
        return nullptr;
    }
    bool has(const char* name) const { return flag(name) != nullptr; }
};

const KnownFlag createNodeFlags[] = {{"n", "name", Argument::Value},
                                    {"p", "parent", Argument::Value},
                                    {"s", "shared", Argument::None},
                                    {"ss", "skipSelect", Argument::None}};
const KnownFlag setAttrFlags[] = {{"av", "alteredValue", Argument::None},  {"ca", "caching", Argument::Boolean},
                                 {"ch", "capacityHint", Argument::Value}, {"cb", "channelBox", Argument::Boolean},
                                 {"c", "clamp", Argument::None},          {"k", "keyable", Argument::Boolean},
                                 {"l", "lock", Argument::Boolean},        {"s", "size", Argument::Value},
                                 {"type", "type", Argument::Value}};
const KnownFlag connectAttrFlags[] = {{"f", "force", Argument::None},
                                     {"l", "lock", Argument::Boolean},
                                     {"na", "nextAvailable", Argument::None},
                                     {"rd", "referenceDest", Argument::Value}};
const KnownFlag disconnectAttrFlags[] = {{"na", "nextAvailable", Argument::None}};
const KnownFlag parentFlags[] = {{"a", "absolute", Argument::None},     {"add", "addObject", Argument::None},
                                {"nc", "noConnections", Argument::None}, {"nis", "noInvScale", Argument::None},
                                {"r", "relative", Argument::None},     {"rm", "removeObject", Argument::None},
                                {"s", "shape", Argument::None},        {"w", "world", Argument::None}};
const KnownFlag selectFlags[] = {{"ne", "noExpand", Argument::None},   {"r", "replace", Argument::None},
                                {"add", "add", Argument::None},       {"af", "addFirst", Argument::None},
                                {"d", "deselect", Argument::None},    {"tgl", "toggle", Argument::None},
                                {"cl", "clear", Argument::None},      {"all", "all", Argument::None},
                                {"hi", "hierarchy", Argument::None},  {"adn", "allDependencyNodes", Argument::None},
                                {"ado", "allDagObjects", Argument::None}, {"vis", "visible", Argument::None}};
const KnownFlag renameFlags[] = {{"uid", "uuid", Argument::None}, {"is", "ignoreShape", Argument::None}};
// The flags saved scenes write on `file -r` and `file -rdi`; the rest of `file` is read over.
const KnownFlag fileFlags[] = {{"r", "reference", Argument::None},
                               {"rdi", "referenceDepthInfo", Argument::Value},
                               {"ns", "namespace", Argument::Value},
                               {"rfn", "referenceNode", Argument::Value},
                               {"rpr", "renamingPrefix", Argument::Value},
                               {"dr", "deferReference", Argument::Boolean},
                               {"typ", "type", Argument::Value},
                               {"op", "options", Argument::Value},
                               {"gl", "groupLocator", Argument::None},
                               {"gr", "groupReference", Argument::None},
                               {"gn", "groupName", Argument::Value},
                               {"shd", "sharedNodes", Argument::Value},
                               {"lck", "lockReference", Argument::None},
                               {"pmt", "prompt", Argument::Boolean}};
const KnownFlag currentUnitFlags[] = {{"l", "linear", Argument::Value},
                                     {"a", "angle", Argument::Value},
                                     {"t", "time", Argument::Value},
                                     {"f", "fullName", Argument::None},
                                     {"ua", "updateAnimation", Argument::Boolean}};

struct FlagSet {
    const KnownFlag* begin;
    const KnownFlag* end;

    template <std::size_t N>
    FlagSet(const KnownFlag (&table)[N]) : begin(table), end(table + N) {}

    // The word up to a NUL, as the flag names were compared before.
    const KnownFlag* find(std::string_view word) const {
        std::string_view name = word.substr(1);
        name = name.substr(0, name.find('\0'));
        for (const KnownFlag* flag = begin; flag != end; ++flag)
            if (name == flag->shortName || name == flag->longName) return flag;
        return nullptr;
    }
};

bool looksLikeFlag(const MaValues& words, std::size_t i) {
    const std::string_view text = words.text(i);
    return !words.quoted(i) && text.size() >= 2 && text[0] == '-' && std::isalpha(static_cast<unsigned char>(text[1]));
}

bool isBooleanWord(const MaValues& words, std::size_t i) {
    static const char* const booleans[] = {"on", "off", "yes", "no", "true", "false", "1", "0"};
    if (words.quoted(i)) return false;
    for (const char* w : booleans)
        if (words.text(i) == w) return true;
    return false;
}

bool allDigits(const char* begin, const char* end) {
    if (begin == end) return false;
    for (const char* p = begin; p != end; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// Parses the non-negative integer [begin, end); false when it is not one or too large.
bool parseCount(const char* begin, const char* end, long& out) {
    if (begin == end) return false;
    long value = 0;
    for (const char* p = begin; p != end; ++p) {
        if (*p < '0' || *p > '9') return false;
        const int digit = *p - '0';
        if (value > (LONG_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

// The attribute path split from its trailing index range, with every bracket checked.
struct AttributePath {
    std::string key;
    long first = -1, last = -1;
};

// The node a name refers to: the last component of a DAG path, without the root
// namespace's leading ':'.
std::string nameKey(const std::string& name) {
    std::size_t start = name.rfind('|');
    start = start == std::string::npos ? 0 : start + 1;
    while (start < name.size() && name[start] == ':') ++start;
    return name.substr(start);
}

// ---------------------------------------------------------------------------------------
// The document, command by command.

class Reader {
public:
    Reader(MaDocument& doc, const ModelFolder& folder) : doc_(doc), folder_(folder) {}

    // The scene file itself, its references read in where it names them.
    void readScene(const std::string& text) {
        doc_.sources.push_back(MaSource{1, 0, doc_.path});
        files_.push_back(FileContext{doc_.path, std::string(), {}, 0, {}});
        chain_.push_back(resolvedPath(doc_.path));
        MaDocument stub;
        stub.path = doc_.path;
        Lexer lexer(stub, text);
        MaValues words;
        int line = 0;
        while (lexer.next(words, line)) command(words, position(line));
        endFile();
    }

    void command(MaValues& words, int line) {
        if (line >= nextPosition_) nextPosition_ = static_cast<long>(line) + 1;
        joinParentheses(doc_, words, line);
        if (words.empty()) return;
        const std::string name(words.text(0));
        if (name == "setAttr")
            setAttr(words, line);
        else if (name == "createNode")
            createNode(parse(name, words, createNodeFlags, line), line);
        else if (name == "connectAttr")
            connectAttr(plugsMapped(parse(name, words, connectAttrFlags, line)), line);
        else if (name == "disconnectAttr")
            disconnectAttr(plugsMapped(parse(name, words, disconnectAttrFlags, line)), line);
        else if (name == "select")
            select(namesMapped(parse(name, words, selectFlags, line)), line);
        else if (name == "parent")
            parent(namesMapped(parse(name, words, parentFlags, line)), line);
        else if (name == "rename")
            rename(namesMapped(parse(name, words, renameFlags, line)));
        else if (name == "currentUnit")
            currentUnit(parse(name, words, currentUnitFlags, line), line);
        else if (name == "file")
            file(parse(name, words, fileFlags, line), line);
        else if (name != "requires" && name != "fileInfo")
            noteCommand(name);
    }

    void finish() {
        connectPlaceholders();
        resolveParents();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < doc_.connections.size(); ++i) {
            if (disconnected_[i]) continue;
            if (kept != i) doc_.connections[kept] = std::move(doc_.connections[i]);
            ++kept;
        }
        doc_.connections.resize(kept);
        for (const Note& note : notes_) {
            const std::string count = std::to_string(note.count);
            if (note.command)
                doc_.notes.push_back("read over: " + count + " " + note.text + (note.count == 1 ? " command" : " commands"));
            else
                doc_.notes.push_back(note.text + (note.count == 1 ? "" : " (" + count + " times)"));
        }
        doc_.notes.insert(doc_.notes.end(), referenceNotes_.begin(), referenceNotes_.end());
    }

private:
    struct Note {
        std::string text;
        bool command = false;
        long count = 0;
    };

    // Too many kinds would only be noise (a file that is not a scene, say): past this
    // many, further kinds are counted together.
    static constexpr std::size_t kNoteKinds = 64;

    void note(std::string text, bool command) {
        const std::string overflow = command ? "other" : "read over: other flags and commands";
        if (noteIndex_.size() >= kNoteKinds && noteIndex_.count((command ? "c" : "n") + text) == 0) text = overflow;
        const std::string key = (command ? "c" : "n") + text;
        auto found = noteIndex_.find(key);
        if (found == noteIndex_.end()) {
            found = noteIndex_.emplace(key, notes_.size()).first;
            notes_.push_back(Note{std::move(text), command, 0});
        }
        ++notes_[found->second].count;
    }

    void noteCommand(const std::string& name) { note(printable(name.substr(0, 40)), true); }

    void noteFlag(const std::string& command, const std::string& flag) {
        note("read over: " + command + " flag " + printable(flag.substr(0, 40)), false);
    }

    Command parse(const std::string& name, const MaValues& words, FlagSet flags, int line) {
        Command command;
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (!looksLikeFlag(words, i)) {
                command.operands.emplace_back(words.text(i));
                continue;
            }
            const KnownFlag* known = flags.find(words.text(i));
            if (!known) {
                noteFlag(name, std::string(words.text(i)));
                continue;
            }
            Flag flag{known->shortName, std::string()};
            if (known->argument == Argument::Value) {
                if (i + 1 == words.size() || looksLikeFlag(words, i + 1))
                    maFail(doc_, line, name + " " + printable(std::string(words.text(i))) + " needs a value");
                flag.value = words.text(++i);
            } else if (known->argument == Argument::Boolean && i + 1 < words.size() && isBooleanWord(words, i + 1)) {
                flag.value = words.text(++i);
            }
            command.flags.push_back(std::move(flag));
        }
        return command;
    }

    // --- nodes by name

    static const std::string& parentOf(const MaNode& node, long slot) {
        return slot < 0 ? node.parent : node.extraParents[static_cast<std::size_t>(slot)];
    }

    static std::string parentedKey(const std::string& parent, const std::string& name) {
        return nameKey(parent) + "|" + nameKey(name);
    }

    // The node of the parent in that slot: -1 for the world, -2 for one not made yet.
    static long parentIndexOf(const MaNode& node, long slot) {
        if (parentOf(node, slot).empty()) return -1;
        const long index = slot < 0 ? node.parentIndex : node.extraParentIndices[static_cast<std::size_t>(slot)];
        return index < 0 ? -2 : index;
    }

    static std::string underNodeKey(long parent, const std::string& name) {
        return std::to_string(parent) + "|" + nameKey(name);
    }

    void fileUnderParent(std::size_t index, long slot) {
        const MaNode& node = doc_.nodes[index];
        byParent_[parentedKey(parentOf(node, slot), node.name)].push_back(Filed{index, slot});
        const long parent = parentIndexOf(node, slot);
        if (parent != -2) byParentNode_[underNodeKey(parent, node.name)].push_back(Filed{index, slot});
    }

    // By its name, and by its name under each of its parents' names.
    void fileNode(std::size_t index) {
        byName_[nameKey(doc_.nodes[index].name)].push_back(index);
        fileUnderParent(index, -1);
        for (std::size_t k = 0; k < doc_.nodes[index].extraParents.size(); ++k) fileUnderParent(index, static_cast<long>(k));
    }

    // The latest entry of list[key] that still holds, dropping those that no longer do.
    template <class Entry, class Holds>
    static const Entry* latest(std::unordered_map<std::string, std::vector<Entry>>& lists, const std::string& key,
                               Holds holds) {
        const auto found = lists.find(key);
        if (found == lists.end()) return nullptr;
        std::vector<Entry>& list = found->second;
        while (!list.empty() && !holds(list.back())) list.pop_back();
        return list.empty() ? nullptr : &list.back();
    }

    // A DAG path followed component by component, from the root for "|a|b", else from
    // the latest node named by the first component; -1 when a step finds no child of
    // that name. The nodes passed go to chain, first component first.
    long findPath(const std::string& reference, std::vector<long>& chain) {
        chain.clear();
        std::size_t at = 0;
        long current = -1;
        if (reference[0] == '|') {
            at = 1;
        } else {
            const std::size_t bar = reference.find('|');
            const std::string key = nameKey(reference.substr(0, bar));
            const std::size_t* named =
                latest(byName_, key, [&](std::size_t node) { return nameKey(doc_.nodes[node].name) == key; });
            if (!named) return -1;
            current = static_cast<long>(*named);
            chain.push_back(current);
            at = bar + 1;
        }
        while (at <= reference.size()) {
            std::size_t bar = reference.find('|', at);
            if (bar == std::string::npos) bar = reference.size();
            const std::string name = nameKey(reference.substr(at, bar - at));
            if (name.empty()) break;
            const Filed* child = latest(byParentNode_, underNodeKey(current, name), [&](const Filed& f) {
                const MaNode& node = doc_.nodes[f.node];
                return parentIndexOf(node, f.slot) == current && nameKey(node.name) == name;
            });
            if (!child) break;
            current = static_cast<long>(child->node);
            chain.push_back(current);
            if (bar == reference.size()) return current;
            at = bar + 1;
        }
        chain.clear();
        return -1;
    }

    // The node a name or DAG path refers to; -1 when the file has made none of that name.
    // A path that cannot be followed from its start (a parent named before it is made)
    // falls back to its last two names; a name of several nodes picks the latest.
    long find(const std::string& reference, std::vector<long>* chain = nullptr) {
        const std::size_t bar = reference.rfind('|');
        if (bar != std::string::npos) {
            std::vector<long> passed;
            const long found = findPath(reference, passed);
            if (found >= 0) {
                if (chain) *chain = std::move(passed);
                return found;
            }
            const std::string key = parentedKey(reference.substr(0, bar), reference);
            const Filed* under = latest(byParent_, key, [&](const Filed& f) {
                const MaNode& node = doc_.nodes[f.node];
                return parentedKey(parentOf(node, f.slot), node.name) == key;
            });
            if (under) return static_cast<long>(under->node);
        }
        const std::string key = nameKey(reference);
        const std::size_t* named =
            latest(byName_, key, [&](std::size_t node) { return nameKey(doc_.nodes[node].name) == key; });
        return named ? static_cast<long>(*named) : -1;
    }

    long addNode(MaNode node) {
        const std::size_t index = doc_.nodes.size();
        doc_.nodes.push_back(std::move(node));
        fileNode(index);
        return static_cast<long>(index);
    }

    // A node the application has by default (":time1", ":lambert1"), first met by name.
    long findOrAddShared(const std::string& reference, int line) {
        const long found = find(reference);
        if (found >= 0) return found;
        if (nameKey(reference).empty()) maFail(doc_, line, shown(reference) + " names no node");
        MaNode node;
        node.shared = true;
        node.line = line;
        const std::size_t bar = reference.rfind('|');
        if (bar == std::string::npos) {
            node.name = reference;
        } else {
            node.name = reference.substr(bar + 1);
            node.parent = reference.substr(0, bar);
            node.parentIndex = find(node.parent);
            node.parentLine = line;
        }
        return addNode(std::move(node));
    }

    // Its entries under the old name stay behind until a lookup drops them.
    void renameNode(long index, const std::string& newName) {
        MaNode& node = doc_.nodes[static_cast<std::size_t>(index)];
        const std::size_t bar = newName.rfind('|');
        node.name = bar == std::string::npos ? newName : newName.substr(bar + 1);
        fileNode(static_cast<std::size_t>(index));
    }

    // Parents the file names before it makes them, found once the whole file is read,
    // as the application finds them.
    void resolveParents() {
        for (MaNode& node : doc_.nodes) {
            if (node.parentIndex < 0 && !node.parent.empty()) node.parentIndex = find(node.parent);
            for (std::size_t k = 0; k < node.extraParents.size(); ++k)
                if (node.extraParentIndices[k] < 0 && !node.extraParents[k].empty())
                    node.extraParentIndices[k] = find(node.extraParents[k]);
        }
    }

    // --- names in the file being read

    // Position in reading order of a line of the file being read.
    int position(int line) const { return static_cast<int>(line + files_.back().shift); }

    std::string mapped(const std::string& name) const {
        const FileContext& f = files_.back();
        return maNamespaced(name, f.prefix, f.shared);
    }

    Command namesMapped(Command command) const {
        for (std::string& operand : command.operands) operand = mapped(operand);
        return command;
    }

    std::string plugMapped(const std::string& plug) const {
        const std::size_t dot = plug.find('.');
        if (dot == std::string::npos) return plug;
        return mapped(plug.substr(0, dot)) + plug.substr(dot);
    }

    Command plugsMapped(Command command) const {
        for (std::string& operand : command.operands) operand = plugMapped(operand);
        return command;
    }

    // --- references

    void referenceNote(const std::string& text) { referenceNotes_.push_back(text); }

    static bool isOn(const std::string& value) { return value != "0" && value != "off" && value != "no" && value != "false"; }

    // `file -rdi` records, before the references, whether each is loaded; `file -r` reads one in.
    void file(const Command& command, int line) {
        const bool loadInfo = command.has("rdi");
        if (!loadInfo && !command.has("r")) {
            noteCommand("file");
            return;
        }
        const FileContext& here = files_.back();
        std::string ns;
        if (const Flag* flag = command.flag("ns")) ns = flag->value;
        const std::string written = command.operands.empty() ? std::string() : command.operands.back();
        const std::size_t slash = written.find_last_of("/\\");
        std::string stem = written.substr(slash == std::string::npos ? 0 : slash + 1);
        stem = stem.substr(0, stem.find('.'));
        std::string added;  // the namespace its nodes go under, inside this file's
        if (const Flag* prefix = command.flag("rpr")) {
            added = prefix->value + "_";
        } else {
            const std::string name = ns.empty() ? stem : ns;
            const std::size_t start = name.find_first_not_of(':');
            if (start != std::string::npos) added = name.substr(start) + ":";
        }
        const Flag* rfn = command.flag("rfn");
        const std::string referenceNode =
            here.prefix + (rfn ? rfn->value : (ns.empty() || ns == ":" ? stem : ns) + "RN");
        if (loadInfo) {
            const Flag* deferred = command.flag("dr");
            loaded_.emplace(referenceNode, !(deferred && isOn(deferred->value)));
            return;
        }
        const std::string what = "reference \"" + printable(referenceNode) + "\" (" + printable(written) + ")";
        const auto state = loaded_.find(referenceNode);
        if (state != loaded_.end() && !state->second) {
            referenceNote(what + " is unloaded in the scene: left out");
            return;
        }
        if (const Flag* type = command.flag("typ"); type && type->value != "mayaAscii") {
            referenceNote(what + " is of type \"" + printable(type->value) + "\", not Maya ASCII: left out");
            return;
        }
        const MaReferencedFile found = findReferencedFile(written, here.path, folder_);
        if (found.path.empty()) {
            referenceNote(what + ": " + printable(found.problem) + ": left out");
            return;
        }
        const std::string real = resolvedPath(found.path);
        std::string chain;
        for (const std::string& step : chain_) chain += printable(step) + " -> ";
        chain += printable(real);
        for (const std::string& step : chain_)
            if (step == real) {
                referenceNote(what + " makes a loop (" + chain + "): left out");
                return;
            }
        if (chain_.size() > kMaxReferenceDepth) {
            referenceNote(what + " is nested deeper than " + std::to_string(kMaxReferenceDepth) + " references (" +
                          chain + "): left out");
            return;
        }
        if (referencesRead_ == kMaxReferencesRead) {
            referenceNote(what + ": the scene has read " + std::to_string(kMaxReferencesRead) +
                          " references already: left out");
            return;
        }
        ++referencesRead_;
        std::vector<std::pair<MaValues, int>> commands;
        MaDocument stub;
        stub.path = found.path;
        try {
            const std::string text = readWholeFile(stub, &folder_);
            const std::string notAscii = notMayaAscii(text);
            if (!notAscii.empty()) {
                referenceNote(what + ": " + printable(found.path) + " is " + notAscii + ": left out");
                return;
            }
            Lexer lexer(stub, text);
            MaValues words;
            int at = 0;
            while (lexer.next(words, at)) commands.emplace_back(std::exchange(words, MaValues()), at);
        } catch (const MayaAsciiError& e) {
            referenceNote(what + " cannot be read: " + e.what() + ": left out");
            return;
        }
        const long first = nextPosition_;
        const long last = commands.empty() ? first : first + commands.back().second;
        if (last > INT_MAX / 2) {
            referenceNote(what + ": the scene with its references is too long to read (over " +
                          std::to_string(INT_MAX / 2) + " lines): left out");
            return;
        }
        if (found.byFileName) referenceNote(what + ": not where its path says, read from " + printable(found.path));
        read(found.path, here.prefix + added, real, first, commands);
        // The referencing file goes on after every position its reference took.
        FileContext& resumed = files_.back();
        const long rawLine = line - resumed.shift;
        resumed.shift = nextPosition_ - rawLine;
        doc_.sources.push_back(MaSource{static_cast<int>(nextPosition_), static_cast<int>(resumed.shift), resumed.path});
    }

    void read(const std::string& path, const std::string& prefix, const std::string& real, long first,
              std::vector<std::pair<MaValues, int>>& commands) {
        doc_.sources.push_back(MaSource{static_cast<int>(first), static_cast<int>(first - 1), path});
        files_.push_back(FileContext{path, prefix, {}, first - 1, {}});
        chain_.push_back(real);
        const long current = current_;
        current_ = -1;
        for (auto& [words, line] : commands) command(words, position(line));
        endFile();
        current_ = current;
        chain_.pop_back();
        files_.pop_back();
    }

    // The reference nodes' edits of the file just read, in the order it sets them.
    void endFile() {
        std::vector<MaSetting> lists = std::move(files_.back().edits);
        for (MaSetting& list : lists) {
            MaReferenceEdits edits = parseReferenceEdits(list.values);
            std::size_t missed = 0;
            for (MaReferenceEdit& edit : edits.edits) {
                for (const auto& [placeholder, plug] : edit.placeholders) addPlaceholder(placeholder, plug);
                if (edit.words.empty()) continue;
                if (!editApplies(edit.words)) {
                    ++missed;
                    continue;
                }
                if (edit.words.front().text == "disconnectAttr") {
                    if (!disconnectEdit(edit.words[1].text, edit.words[2].text)) ++missed;
                    continue;
                }
                MaValues words;
                for (const MaValue& word : edit.words) words.push_back(word);
                command(words, list.line);
            }
            const std::string owner = list.values.empty() ? std::string() : printable(mapped(list.values[0].text));
            if (edits.readOver > 0)
                referenceNote("reference edits of \"" + owner + "\": " + std::to_string(edits.readOver) +
                              " of other kinds (added attributes, locks, links) read over");
            if (missed > 0)
                referenceNote("reference edits of \"" + owner + "\": " + std::to_string(missed) +
                              " name nodes the scene does not hold, read over");
            if (!edits.malformed.empty())
                referenceNote("reference edits of \"" + owner + "\" at " + maWhere(doc_, list.line) + ": " +
                              edits.malformed + "; the rest read over");
        }
    }

    // Whether the nodes an edit names are there (an edit of a node that is gone fails
    // in the application too); a setAttr must not make one.
    bool editApplies(const std::vector<MaValue>& words) {
        const std::string& name = words.front().text;
        auto nodeOf = [&](const std::string& plug) { return find(mapped(plug.substr(0, plug.find('.')))); };
        if (name == "setAttr") return nodeOf(words[1].text) >= 0;
        if (name == "connectAttr") return nodeOf(words[1].text) >= 0 && nodeOf(words[2].text) >= 0;
        if (name == "parent") {
            for (const MaValue& w : words)
                if (w.quoted && find(mapped(w.text)) < 0) return false;
        }
        return true;
    }

    // The latest connection still made from src to dst, the names as an edit spells
    // them (long attribute names, full paths) and the connection as the file did.
    bool disconnectEdit(const std::string& src, const std::string& dst) {
        const std::string from = plugMapped(src), to = plugMapped(dst);
        const std::size_t fromDot = from.find('.'), toDot = to.find('.');
        if (fromDot == std::string::npos || toDot == std::string::npos) return false;
        const long srcNode = find(from.substr(0, fromDot)), dstNode = find(to.substr(0, toDot));
        for (std::size_t i = doc_.connections.size(); i-- > 0;) {
            const MaConnection& c = doc_.connections[i];
            if (disconnected_[i] || c.srcIndex != srcNode || c.dstIndex != dstNode) continue;
            if (!maSamePlug(c.srcAttr, from.substr(fromDot + 1)) || !maSamePlug(c.dstAttr, to.substr(toDot + 1))) continue;
            disconnected_[i] = true;
            return true;
        }
        return false;
    }

    // "RN.placeHolderList[3]" or "RN.phl[3]": the key of that placeholder; empty for another plug.
    std::string placeholderKey(long node, const std::string& attr) const {
        if (node < 0) return std::string();
        for (const char* name : {"placeHolderList[", "phl["}) {
            const std::size_t n = std::strlen(name);
            if (attr.compare(0, n, name) == 0 && attr.size() > n + 1 && attr.back() == ']')
                return std::to_string(node) + "|" + attr.substr(n, attr.size() - n - 1);
        }
        return std::string();
    }

    void addPlaceholder(const std::string& placeholder, const std::string& plug) {
        const std::string mappedPlaceholder = plugMapped(placeholder);
        const std::size_t dot = mappedPlaceholder.find('.');
        if (dot == std::string::npos) return;
        const std::string key = placeholderKey(find(mappedPlaceholder.substr(0, dot)), mappedPlaceholder.substr(dot + 1));
        if (!key.empty()) placeholders_[key] = plugMapped(plug);
    }

    // A connection the scene makes to a reference node's placeholder is one to the
    // referenced plug the placeholder stands for.
    void connectPlaceholders() {
        if (placeholders_.empty()) return;
        for (MaConnection& c : doc_.connections) {
            const auto src = placeholders_.find(placeholderKey(c.srcIndex, c.srcAttr));
            if (src != placeholders_.end()) {
                const std::size_t dot = src->second.find('.');
                c.srcNode = src->second.substr(0, dot);
                c.srcAttr = dot == std::string::npos ? std::string() : src->second.substr(dot + 1);
                c.srcIndex = find(c.srcNode, &c.srcPath);
            }
            const auto dst = placeholders_.find(placeholderKey(c.dstIndex, c.dstAttr));
            if (dst != placeholders_.end()) {
                const std::size_t dot = dst->second.find('.');
                c.dstNode = dst->second.substr(0, dot);
                c.dstAttr = dot == std::string::npos ? std::string() : dst->second.substr(dot + 1);
                c.dstIndex = find(c.dstNode);
            }
        }
    }

    // --- commands

    void createNode(const Command& command, int line) {
        if (command.operands.empty()) maFail(doc_, line, "createNode has no node type");
        const std::string& type = command.operands.front();
        const Flag* name = command.flag("n");
        if (!name || name->value.empty()) maFail(doc_, line, "createNode " + shown(type) + " has no name (-n)");
        if (nameKey(name->value).empty()) maFail(doc_, line, "createNode -n " + shown(name->value) + " names no node");
        const bool shared = command.has("s");
        // A shared node (lambert1, persp) is the scene's own, also in a referenced file.
        const std::string nodeName = shared ? name->value : mapped(name->value);
        if (shared && !files_.back().prefix.empty()) files_.back().shared.insert(name->value);
        if (shared) {
            // A shared node is made only when it is not there yet.
            const long existing = find(nodeName);
            MaNode* node = existing >= 0 ? &doc_.nodes[static_cast<std::size_t>(existing)] : nullptr;
            if (node && (node->type.empty() || node->type == type)) {
                node->type = type;
                current_ = existing;
                return;
            }
        }
        MaNode node;
        node.type = type;
        node.name = nodeName;
        if (const Flag* parent = command.flag("p")) {
            node.parent = mapped(parent->value);
            node.parentIndex = find(node.parent);
            node.parentLine = line;
        }
        node.shared = shared;
        node.line = line;
        current_ = addNode(std::move(node));
    }

    void select(const Command& command, int line) {
        if (command.has("cl")) {
            current_ = -1;
            return;
        }
        if (command.operands.empty()) {
            note("read over: select of nothing", false);
            return;
        }
        current_ = findOrAddShared(command.operands.front(), line);
    }

    void rename(const Command& command) {
        if (command.has("uid")) return;  // a node's UUID: nothing the export uses
        const std::vector<std::string>& names = command.operands;
        long node = -1;
        if (names.size() == 1)
            node = current_;
        else if (names.size() == 2)
            node = find(names.front());
        if (node < 0 || names.back().empty()) {
            note("read over: rename of a node the file never makes", false);
            return;
        }
        renameNode(node, names.back());
    }

    void parent(const Command& command, int line) {
        if (command.has("rm")) {
            note("read over: parent -rm (instances removed)", false);
            return;
        }
        std::vector<std::string> children = command.operands;
        std::string newParent;  // empty: the world
        if (!command.has("w")) {
            if (children.empty()) {
                note("read over: parent with no parent named", false);
                return;
            }
            newParent = std::move(children.back());
            children.pop_back();
        }
        std::vector<long> nodes;
        for (const std::string& child : children) nodes.push_back(find(child));
        if (children.empty()) nodes.push_back(current_);  // the one name given is the parent of the current node
        for (const long node : nodes) {
            if (node < 0) {
                note("read over: parent of a node the file never makes", false);
                continue;
            }
            const long parentIndex = newParent.empty() ? -1 : find(newParent);
            MaNode& n = doc_.nodes[static_cast<std::size_t>(node)];
            if (command.has("add")) {
                n.extraParents.push_back(newParent);
                n.extraParentIndices.push_back(parentIndex);
                n.extraParentLines.push_back(line);
                fileUnderParent(static_cast<std::size_t>(node), static_cast<long>(n.extraParents.size() - 1));
            } else {
                n.parent = newParent;
                n.parentIndex = parentIndex;
                n.parentLine = line;
                fileUnderParent(static_cast<std::size_t>(node), -1);
            }
        }
    }

    void currentUnit(const Command& command, int line) {
        if (files_.size() > 1) {
            // The scene's units hold for what it references; a file saved in others is read as if in them.
            const Flag* linear = command.flag("l");
            const Flag* angle = command.flag("a");
            if ((linear && linear->value != "cm" && linear->value != "centimeter") ||
                (angle && angle->value != "deg" && angle->value != "degree"))
                referenceNote(printable(files_.back().path) + " works in other units (" + maWhere(doc_, line) +
                              "): its values are read in the scene's units");
            return;
        }
        if (const Flag* linear = command.flag("l")) {
            doc_.linearUnit = linear->value;
            doc_.linearUnitLine = line;
        }
        if (const Flag* angle = command.flag("a")) {
            doc_.angularUnit = angle->value;
            doc_.angularUnitLine = line;
        }
        if (const Flag* time = command.flag("t")) doc_.timeUnit = time->value;
    }

    // "node.attr[0].sub": node and attribute split at the first '.'.
    void splitPlug(const std::string& plug, const char* command, int line, std::string& node, std::string& attr) {
        const std::size_t dot = plug.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == plug.size())
            maFail(doc_, line, std::string(command) + " needs NODE.ATTRIBUTE, not " + shown(plug));
        node = plug.substr(0, dot);
        attr = plug.substr(dot + 1);
    }

    static std::string connectionKey(const std::string& source, const std::string& destination) {
        return std::to_string(source.size()) + ":" + source + destination;
    }

    void connectAttr(const Command& command, int line) {
        if (command.operands.size() != 2)
            maFail(doc_, line, "connectAttr needs a source and a destination attribute, not " +
                                   std::to_string(command.operands.size()) + " names");
        MaConnection connection;
        splitPlug(command.operands[0], "connectAttr", line, connection.srcNode, connection.srcAttr);
        splitPlug(command.operands[1], "connectAttr", line, connection.dstNode, connection.dstAttr);
        connection.srcIndex = find(connection.srcNode, &connection.srcPath);
        connection.dstIndex = find(connection.dstNode);
        connection.nextAvailable = command.has("na");
        connection.line = line;
        connectionIndex_[connectionKey(command.operands[0], command.operands[1])].push_back(doc_.connections.size());
        doc_.connections.push_back(std::move(connection));
        disconnected_.push_back(false);
    }

    void disconnectAttr(const Command& command, int line) {
        if (command.operands.size() != 2)
            maFail(doc_, line, "disconnectAttr needs a source and a destination attribute, not " +
                                   std::to_string(command.operands.size()) + " names");
        const auto found = connectionIndex_.find(connectionKey(command.operands[0], command.operands[1]));
        if (found == connectionIndex_.end() || found->second.empty()) {
            // Typically a connection a referenced file makes.
            note("read over: disconnectAttr of a connection the file does not make", false);
            return;
        }
        disconnected_[found->second.back()] = true;
        found->second.pop_back();
    }

    // --- setAttr

    [[noreturn]] void badRange(int line, const std::string& attribute, const std::string& range, const char* why) {
        maFail(doc_, line, "setAttr " + shown(attribute) + ": malformed index range " + shown(range) + ": " + why);
    }

    // One "[N]" or "[FIRST:LAST]" of `attribute` (as written, for messages).
    void parseIndexGroup(const std::string& range, const std::string& attribute, int line, long& first, long& last) {
        const char* const begin = range.data() + 1;
        const char* const end = range.data() + range.size() - 1;
        const char* const colon = static_cast<const char*>(std::memchr(begin, ':', static_cast<std::size_t>(end - begin)));
        if (!parseCount(begin, colon ? colon : end, first) || (colon && !parseCount(colon + 1, end, last))) {
            const bool digits = allDigits(begin, colon ? colon : end) && (!colon || allDigits(colon + 1, end));
            badRange(line, attribute, range,
                     digits ? "an index is too large" : "expected [N] or [FIRST:LAST] with whole numbers");
        }
        if (!colon) last = first;
        if (first > last) badRange(line, attribute, range, "the first index is above the last");
    }

    // "vt[0:7]" gives "vt", 0, 7; every bracket on the way must hold an index or a range.
    AttributePath splitIndexRange(const std::string& path, const std::string& attribute, int line) {
        AttributePath result;
        result.key = path;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i] == ']') badRange(line, attribute, path.substr(i), "']' without '['");
            if (path[i] != '[') continue;
            const std::size_t close = path.find_first_of("[]", i + 1);
            if (close == std::string::npos || path[close] != ']')
                badRange(line, attribute, path.substr(i, close == std::string::npos ? close : close - i), "no closing ']'");
            parseIndexGroup(path.substr(i, close - i + 1), attribute, line, result.first, result.last);
            if (close + 1 == path.size()) {
                result.key = path.substr(0, i);
            } else {
                result.first = result.last = -1;  // an index inside the path stays in the key
            }
            i = close;
        }
        if (result.key.empty()) maFail(doc_, line, "setAttr " + shown(attribute) + " names no attribute");
        return result;
    }

    // Reads one setAttr flag at words[i]; false when the word is no setAttr flag.
    bool setAttrFlag(const MaValues& words, std::size_t& i, MaSetting& setting, int line) {
        const KnownFlag* known = FlagSet(setAttrFlags).find(words.text(i));
        if (!known) return false;
        const std::string flag = known->shortName;
        if (known->argument == Argument::Boolean) {
            if (i + 1 < words.size() && isBooleanWord(words, i + 1)) ++i;
            return true;
        }
        if (known->argument == Argument::None) return true;
        if (i + 1 == words.size()) maFail(doc_, line, "setAttr -" + flag + " needs a value");
        const std::string value(words.text(++i));
        if (flag == "type") {
            setting.type = value;
        } else {
            long count = 0;
            if (!parseCount(value.data(), value.data() + value.size(), count))
                maFail(doc_, line, "setAttr -" + flag + " needs a whole number, not " + shown(value));
            if (flag == "s") setting.size = count;  // a hint only: nothing is allocated by it
        }
        return true;
    }

    // Flags may come before the attribute (any flag-like word is one) or after it (only
    // setAttr's own, as a value such as "-1" is no flag). The values are compacted in
    // place and moved whole into the setting.
    void setAttr(MaValues& words, int line) {
        MaSetting setting;
        setting.line = line;
        std::string attribute;
        bool haveAttribute = false;
        std::vector<bool> kept(words.size(), false);
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (looksLikeFlag(words, i)) {
                if (setAttrFlag(words, i, setting, line)) continue;
                if (!haveAttribute) {
                    noteFlag("setAttr", std::string(words.text(i)));
                    continue;
                }
            }
            if (!haveAttribute) {
                attribute = words.text(i);
                haveAttribute = true;
                continue;
            }
            kept[i] = true;
        }
        if (!haveAttribute) maFail(doc_, line, "setAttr has no attribute");
        words.keepIf([&kept](std::size_t i) { return kept[i]; });

        long node = -1;
        std::string path;
        if (!attribute.empty() && attribute.front() == '.') {
            if (current_ < 0)
                maFail(doc_, line, "setAttr " + shown(attribute) +
                                       " is for the current node, but no createNode or select comes before it");
            node = current_;
            path = attribute.substr(1);
        } else {
            std::string nodeName;
            splitPlug(attribute, "setAttr", line, nodeName, path);
            node = findOrAddShared(mapped(nodeName), line);
        }
        if (path.empty()) maFail(doc_, line, "setAttr " + shown(attribute) + " names no attribute");
        AttributePath split = splitIndexRange(path, attribute, line);
        setting.first = split.first;
        setting.last = split.last;
        setting.values = std::move(words);
        if (split.key == "ed" && setting.type == "dataReferenceEdits") {
            // Applied when the file that holds the reference node is read; nothing else reads it.
            files_.back().edits.push_back(std::move(setting));
            return;
        }
        doc_.nodes[static_cast<std::size_t>(node)].attributes[split.key].push_back(std::move(setting));
    }

    // A file being read: the scene, or one it references (nested ones on top).
    struct FileContext {
        std::string path;
        std::string prefix;                      // the namespace its node names go under: "", "NS:", "NS:inner:"
        std::unordered_set<std::string> shared;  // shared nodes it makes, which keep their names
        long shift = 0;                          // a line's position is line + shift
        std::vector<MaSetting> edits;            // its reference nodes' .ed lists
    };

    MaDocument& doc_;
    const ModelFolder& folder_;
    std::vector<FileContext> files_;
    std::vector<std::string> chain_;                // resolved paths of files_
    std::size_t referencesRead_ = 0;
    std::unordered_map<std::string, bool> loaded_;  // by reference node, from `file -rdi`; the first said counts
    std::unordered_map<std::string, std::string> placeholders_;  // placeholderKey to the plug it stands for
    std::vector<std::string> referenceNotes_;
    long nextPosition_ = 1;
    long current_ = -1;  // the node ".attr" refers to
    // Nodes by name, and by name under a parent's name ("PARENT|NAME"), latest last. A
    // rename or a move leaves the old entries behind; lookups drop them as they meet
    // them, so that a lookup costs the same however many nodes share a name.
    struct Filed {
        std::size_t node;
        long slot;  // -1: under its parent; k: under extraParents[k]
    };
    std::unordered_map<std::string, std::vector<std::size_t>> byName_;
    std::unordered_map<std::string, std::vector<Filed>> byParent_;
    // By name under the parent's node ("7|NAME"; "-1|NAME" at the root), for paths.
    std::unordered_map<std::string, std::vector<Filed>> byParentNode_;
    std::unordered_map<std::string, std::vector<std::size_t>> connectionIndex_;  // not yet disconnected
    std::vector<bool> disconnected_;
    std::vector<Note> notes_;
    std::unordered_map<std::string, std::size_t> noteIndex_;
};

}  // namespace

MaDocument readMayaAsciiDocument(const std::string& path, const MaReadOptions& options) {
    MaDocument doc;
    doc.path = path;
    const std::string text = readWholeFile(doc);
    const ModelFolder folder(path, options.allowOutsidePaths);
    Reader reader(doc, folder);
    reader.readScene(text);
    reader.finish();
    return doc;
}
