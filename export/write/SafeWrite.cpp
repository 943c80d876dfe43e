// The scene file written through a temporary file, never in place; the run log opened
// without following links; the file-size signal held off while they are written.
#include "export/write/SafeWrite.h"

#include <osg/Geometry>
#include <osg/NodeVisitor>
#include <osg/Texture>
#include <osgDB/FileNameUtils>
#include <osgDB/ObjectWrapper>
#include <osgDB/Registry>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "export/write/NumberFormat.h"
#include "export/RunLog.h"

namespace fs = std::filesystem;

const char* const kSupportedExtensions = ".osg, .osgt, .osgb, .osgx or .ive";

namespace {

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// The file type each of OpenSceneGraph's own formats takes in a stream; their writers
// give the same bytes through a stream as through a file name.
const char* streamFileType(const std::string& extension) {
    if (extension == "osg" || extension == "ive") return "";
    if (extension == "osgt") return "Ascii";
    if (extension == "osgx") return "XML";
    if (extension == "osgb") return "Binary";
    return nullptr;
}

std::string writerError(const osgDB::ReaderWriter::WriteResult& result) {
    return "the writer failed" + (result.message().empty() ? std::string() : ": " + result.message());
}

const std::size_t kTagLength = 8;

// The folder a target is in, "." for a bare name.
std::string folderOf(const fs::path& target) {
    return target.parent_path().empty() ? "." : target.parent_path().string();
}

std::string randomTag() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    std::string tag(kTagLength, ' ');
    for (char& c : tag) c = letters[pick(engine)];
    return tag;
}

// FNV-1a: the same on every build, so that a later export recognises the temporary
// files of an earlier one.
std::string hashText(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    static const char digits[] = "0123456789abcdef";
    std::string hex(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) hex[i] = digits[hash & 15];
    return hex;
}

// What every temporary file of this target's begins with: ".NAME.part-", NAME cut
// and followed by its hash where the whole would exceed the file system's name limit.
std::string temporaryPrefix(const fs::path& target) {
    long limit = ::pathconf(folderOf(target).c_str(), _PC_NAME_MAX);
    if (limit < 64) limit = 255;
    const std::string name = target.filename().string();
    const std::string part = ".part-";
    const std::size_t room = static_cast<std::size_t>(limit) - 1 - part.size() - kTagLength;
    if (name.size() <= room) return "." + name + part;
    const std::string hash = hashText(name);
    return "." + name.substr(0, room - hash.size() - 1) + "~" + hash + part;
}

// The target's permission bits when it exists, so that replacing it keeps them.
bool existingMode(const std::string& target, mode_t& mode) {
    struct stat st;
    if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    mode = st.st_mode & 07777;
    return true;
}

// A temporary file is locked while an export writes it, so one that can be locked
// was left by an export that died; those beside this target are removed.
void removeStaleTemporaries(const fs::path& target, const std::string& prefix) {
    const std::string directory = folderOf(target);
    // Not std::filesystem's iterator: its error-code form ends the process when memory
    // runs out.
    std::vector<std::string> stale;
    if (DIR* entries = ::opendir(directory.c_str())) {
        try {
            while (const dirent* entry = ::readdir(entries)) {
                const std::size_t length = std::strlen(entry->d_name);
                if (length == prefix.size() + kTagLength && prefix.compare(0, prefix.size(), entry->d_name, prefix.size()) == 0)
                    stale.push_back(directory + "/" + entry->d_name);
            }
        } catch (...) {
            ::closedir(entries);
            throw;
        }
        ::closedir(entries);
    }
    for (const std::string& path : stale) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev)
            ::unlink(path.c_str());
        ::close(fd);
    }
}

// A hidden, locked file beside the target, removed unless kept. It is made, renamed
// and removed through its folder's descriptor, so that a folder renamed meanwhile
// takes nothing of it along.
class TempFile {
public:
    ~TempFile() {
        if (!name_.empty() && !kept_) ::unlinkat(folder_, name_.c_str(), 0);
        if (fd_ >= 0) ::close(fd_);
        if (folder_ >= 0) ::close(folder_);
    }
    bool create(const fs::path& target, std::string& error) {
        const std::string prefix = temporaryPrefix(target);
        removeStaleTemporaries(target, prefix);
        folder_ = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) {
            error = systemError("cannot open its folder");
            return false;
        }
        // Made with the target's permissions, so that its content is never more open
        // than the target's, even when the export dies; a new file gets the umask's.
        mode_t mode = 0666;
        existingMode(target.string(), mode);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = prefix + randomTag();
            const int fd = ::openat(folder_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777);
            if (fd < 0) {
                if (errno != EEXIST) break;
                continue;
            }
            // Another export may have taken it for stale before the lock: then it is
            // unlinked, and a new name is tried.
            struct stat st;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
                ::close(fd);
                continue;
            }
            fd_ = fd;
            name_.swap(candidate);  // cannot throw, so the file is always removed
            return true;
        }
        error = systemError("cannot create a temporary file beside it");
        return false;
    }
    bool write(const char* data, std::size_t left, std::string& error) {
        while (left > 0) {
            const ssize_t n = ::write(fd_, data, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = systemError("cannot write");
                return false;
            }
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    }
    // Writes at offset, leaving the file's own position alone.
    bool writeAt(off_t offset, const char* data, std::size_t left, std::string& error) {
        while (left > 0) {
            const ssize_t n = ::pwrite(fd_, data, left, offset);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = systemError("cannot write");
                return false;
            }
            data += n;
            offset += n;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    }
    // The data must be on the disk before the rename makes it the target. The file
    // stays open, and so locked, until it has its name. Unless replace, it takes the
    // name only where nothing has it, not even a link.
    bool finish(const fs::path& target, std::string& error, bool replace = true) {
        mode_t mode;
        if (replace && existingMode(target.string(), mode) && ::fchmod(fd_, mode) != 0)
            return fail("cannot set the permissions", error);
        if (::fsync(fd_) != 0) return fail("cannot sync", error);
        if (replace && ::renameat(folder_, name_.c_str(), folder_, target.filename().c_str()) != 0)
            return fail("cannot replace the target", error);
        if (!replace && !takeFreeName(target.filename().c_str())) {
            if (errno != EEXIST) return fail("cannot put it in place", error);
            error = "a file of that name came there meanwhile; it is not replaced";
            return false;
        }
        kept_ = true;
        const int fd = fd_;
        fd_ = -1;
        // Every byte was synced: a failing close loses nothing.
        ::close(fd);
        // The directory entry of the rename must reach the disk too; the new file is
        // already in place, so a failure here is not the write's.
        ::fsync(folder_);
        return true;
    }

private:
    bool fail(const char* what, std::string& error) {
        error = systemError(what);
        return false;
    }
    // False with EEXIST where name is taken.
    bool takeFreeName(const char* name) {
#ifdef RENAME_NOREPLACE
        if (::renameat2(folder_, name_.c_str(), folder_, name, RENAME_NOREPLACE) == 0) return true;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
        // Where the file system cannot move without replacing: a second name, which is
        // never made over another, and the temporary one dropped.
        if (::linkat(folder_, name_.c_str(), folder_, name, 0) != 0) return false;
        ::unlinkat(folder_, name_.c_str(), 0);
        return true;
    }
    int folder_ = -1;
    std::string name_;  // in folder_
    int fd_ = -1;
    bool kept_ = false;
};

// The writer's stream into the temporary file through one large buffer. The text
// writer flushes after every line; those flushes stay in the buffer, and every write
// that reaches the file is checked. The binary writers ask for the position all the
// time and step back to fill in sizes they know only later: the buffer answers the
// one and takes the other where it falls within what it holds, and each write goes
// to its own place in the file, so that neither calls the system.
class FileSink : public std::streambuf {
public:
    explicit FileSink(TempFile& file) : file_(file), buffer_(1 << 20) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    // Whether mark stands in the first bytes written: a writer that could not load
    // what it needs writes a header alone, or nothing, and reports success.
    bool begins(const std::string& mark) const { return head_.find(mark) != std::string::npos; }
    // Writes what is still buffered; false (with error) when any write failed.
    bool finish(std::string& error) {
        if (!failed_) drain();
        if (failed_) error = error_;
        return !failed_;
    }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    // The binary writers hand over a few bytes at a time, millions of times.
    std::streamsize xsputn(const char* data, std::streamsize n) override {
        if (n <= epptr() - pptr()) {
            std::memcpy(pptr(), data, static_cast<std::size_t>(n));
            pbump(static_cast<int>(n));
            return n;
        }
        return std::streambuf::xsputn(data, n);
    }
    int sync() override { return failed_ ? -1 : 0; }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (failed_ || !(which & std::ios_base::out)) return pos_type(off_type(-1));
        const off_type here = base_ + offset();
        const off_type target = dir == std::ios_base::beg ? off : dir == std::ios_base::cur ? here + off : end() + off;
        if (target < 0) return pos_type(off_type(-1));
        if (target == here) return pos_type(target);
        if (target >= base_ && target <= base_ + held()) {
            // Past what the buffer holds it would have to make up the bytes between.
            high_ = held();
            setp(buffer_.data(), buffer_.data() + buffer_.size());
            pbump(static_cast<int>(target - base_));
            return pos_type(target);
        }
        if (!drain()) return pos_type(off_type(-1));
        base_ = target;
        return pos_type(target);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    off_type offset() const { return pptr() - pbase(); }
    // The bytes the buffer holds from base_ on: up to the furthest one written, which
    // a step back leaves behind the put position.
    off_type held() const { return std::max(high_, offset()); }
    // The buffer may start past the file's end, where a seek went without writing.
    off_type end() const { return held() > 0 ? std::max(fileEnd_, base_ + held()) : fileEnd_; }
    // Writes what the buffer holds in its place; the buffer then starts at the put
    // position.
    bool drain() {
        if (failed_) return false;
        const std::size_t n = static_cast<std::size_t>(held());
        if (n > 0) {
            keepHead(n);
            if (!file_.writeAt(base_, pbase(), n, error_)) failed_ = true;
            fileEnd_ = std::max(fileEnd_, base_ + static_cast<off_type>(n));
        }
        base_ += offset();
        high_ = 0;
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return !failed_;
    }
    void keepHead(std::size_t n) {
        if (base_ >= static_cast<off_type>(kHead)) return;
        const std::size_t from = static_cast<std::size_t>(base_);
        const std::size_t to = std::min(from + n, kHead);
        if (to <= from) return;
        if (head_.size() < to) head_.resize(to, '\0');
        head_.replace(from, to - from, pbase(), to - from);
    }
    static constexpr std::size_t kHead = 4096;
    TempFile& file_;
    std::vector<char> buffer_;
    off_type base_ = 0;     // where in the file the buffer's first byte goes
    off_type high_ = 0;     // the furthest byte written before a step back
    off_type fileEnd_ = 0;  // the file's size with what has been written
    std::string head_;      // the first kHead bytes
    bool failed_ = false;
    std::string error_;
};

// What each format, by its lower-case extension, writes first for the root: its class
// name, as "Geode {" in .osg, "osg--Geode" in .osgx and "osg::Geode" in the other
// serializer formats; nothing is looked for in .ive.
std::string rootMark(const osg::Node& root, const std::string& extension) {
    if (extension == "ive") return "";
    if (extension == "osg") return std::string(root.className()) + " {";
    return std::string(root.libraryName()) + (extension == "osgx" ? "--" : "::") + root.className();
}

// The class names of every object in the graph that a writer writes.
class ClassNames : public osg::NodeVisitor {
public:
    ClassNames() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Node& node) override {
        add(&node);
        addState(node.getStateSet());
        traverse(node);
    }
    void apply(osg::Drawable& drawable) override {
        add(&drawable);
        addState(drawable.getStateSet());
        osg::Geometry* geometry = drawable.asGeometry();
        if (!geometry) return;
        add(geometry->getVertexArray());
        add(geometry->getNormalArray());
        add(geometry->getColorArray());
        for (unsigned int unit = 0; unit < geometry->getNumTexCoordArrays(); ++unit) add(geometry->getTexCoordArray(unit));
        for (unsigned int i = 0; i < geometry->getNumPrimitiveSets(); ++i) add(geometry->getPrimitiveSet(i));
    }
    // "library::class" of each distinct class.
    std::set<std::string> names() const {
        std::set<std::string> all;
        for (const auto& [library, name] : classes_) all.insert(std::string(library) + "::" + name);
        return all;
    }

private:
    // Each class's names are its own static texts: a graph of 100,000 objects holds a
    // handful of classes, so they are told apart by those before any string is made.
    void add(const osg::Object* object) {
        if (object) classes_.emplace(object->libraryName(), object->className());
    }
    // By address, in the total order std::less gives pointers.
    struct ByAddress {
        bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const {
            const std::less<const char*> before;
            return before(a.first, b.first) || (a.first == b.first && before(a.second, b.second));
        }
    };
    std::set<std::pair<const char*, const char*>, ByAddress> classes_;
    void addState(const osg::StateSet* state) {
        if (!state) return;
        add(state);
        for (unsigned int unit = 0; unit < state->getNumTextureAttributeLists(); ++unit) {
            for (const auto& entry : state->getTextureAttributeList()[unit]) {
                const osg::StateAttribute* attribute = entry.second.first.get();
                add(attribute);
                if (const osg::Texture* texture = attribute ? attribute->asTexture() : nullptr)
                    for (unsigned int i = 0; i < texture->getNumImages(); ++i) add(texture->getImage(i));
            }
        }
        for (const auto& entry : state->getAttributeList()) add(entry.second.first.get());
    }
};

// The serializer formats' writers load their object wrappers from a library of their
// own as they first meet each class, and when that fails (no descriptor left, the
// library missing) they leave the object out and still report success. Loaded here
// first, before anything is written, a missing wrapper fails the write while the
// target is untouched. The .osg writer loads its own at once, and a failure there
// shows in what it writes; .ive's holds its own code.
bool wrappersLoaded(const osg::Node& root, const std::string& extension, std::string& error) {
    if (extension == "osg" || extension == "ive") return true;
    ClassNames classes;
    const_cast<osg::Node&>(root).accept(classes);
    osgDB::ObjectWrapperManager& wrappers = *osgDB::Registry::instance()->getObjectWrapperManager();
    for (const std::string& name : classes.names()) {
        if (!wrappers.findWrapper(name)) {
            error = "OpenSceneGraph cannot load what its writer needs for " + name +
                    " (a library missing, or no file descriptor left)";
            return false;
        }
    }
    return true;
}

// target: the file to replace, links followed; extension: the format's, from the
// name the export was given, which a link's target need not share.
bool writeThroughStream(osgDB::ReaderWriter& writer, const osg::Node& root, const fs::path& target,
                        const std::string& extension, const osgDB::Options& options, std::string& error) {
    const char* fileType = streamFileType(extension);
    osg::ref_ptr<osgDB::Options> local = static_cast<osgDB::Options*>(options.clone(osg::CopyOp::SHALLOW_COPY));
    if (*fileType) local->setPluginStringData("fileType", fileType);
    // As the writers do when they are given the name.
    local->getDatabasePathList().push_front(osgDB::getFilePath(target.string()));
    TempFile file;
    if (!file.create(target, error)) return false;
    FileSink sink(file);
    std::ostream stream(&sink);
    // The same characters, much faster, for the .osgt writer's numbers; the others
    // format in streams of their own or write binary.
    stream.imbue(withFastNumbers(stream.getloc()));
    const osgDB::ReaderWriter::WriteResult result = writer.writeNode(root, stream, local.get());
    if (!sink.finish(error)) return false;
    if (!result.success() || !stream) {
        error = writerError(result);
        return false;
    }
    if (!sink.begins(rootMark(root, extension))) {
        error = "the writer wrote no scene: what it needs of OpenSceneGraph could not be loaded";
        return false;
    }
    return file.finish(target, error);
}

// The file a target names, its links followed one by one, so that a link to a file
// not there yet names that file too.
bool followLinks(fs::path& path, std::string& error) {
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(path, ec)) return true;
        const fs::path next = fs::read_symlink(path, ec);
        if (ec) {
            error = "cannot read the link: " + ec.message();
            return false;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    error = "too many levels of symbolic links";
    return false;
}

// The file that writing target replaces, its links followed; false when that is not
// a regular file: a device such as /dev/full, a pipe or a folder of that name stays.
bool replaceableFile(const std::string& target, fs::path& path, std::string& error) {
    path = target;
    if (!followLinks(path, error)) return false;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        error = fs::is_directory(status) ? "it is a directory" : "it is not a regular file";
        return false;
    }
    return true;
}

}  // namespace

bool isSupportedTarget(const std::string& target) {
    return streamFileType(osgDB::getLowerCaseFileExtension(target)) != nullptr;
}

bool writeSceneFile(const osg::Node& root, const std::string& target, const osgDB::Options& options,
                    std::string& error) {
    const FileSizeSignalGuard noSignal;
    fs::path path;
    if (!replaceableFile(target, path, error)) return false;
    const std::string extension = osgDB::getLowerCaseFileExtension(target);
    const char* fileType = streamFileType(extension);
    osgDB::ReaderWriter* writer =
        fileType ? osgDB::Registry::instance()->getReaderWriterForExtension(extension) : nullptr;
    if (!writer) {
        error = "no writer for the extension \"" + extension + "\"";
        return false;
    }
    if (!wrappersLoaded(root, extension, error)) return false;
    return writeThroughStream(*writer, root, path, extension, options, error);
}

namespace {

// An open descriptor, closed with the object.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Whether the two open regular files hold the same bytes.
bool sameBytes(int a, int b) {
    std::vector<char> left(1 << 16), right(1 << 16);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(a, left.data(), left.size(), at);
        if (n < 0) return false;
        if (n == 0) return ::pread(b, right.data(), 1, at) == 0;
        ssize_t got = 0;
        while (got < n) {
            const ssize_t m = ::pread(b, right.data() + got, static_cast<std::size_t>(n - got), at + got);
            if (m <= 0) return false;
            got += m;
        }
        if (std::memcmp(left.data(), right.data(), static_cast<std::size_t>(n)) != 0) return false;
        at += n;
    }
}

}  // namespace

CopyTarget copyTargetState(const std::string& source, const std::string& target) {
    // A name that cannot even be looked at (a folder on the way that is none, a name
    // too long) is not taken: the copy itself then fails and says why.
    struct stat there;
    if (::lstat(target.c_str(), &there) != 0) return CopyTarget::Free;
    if (!S_ISREG(there.st_mode)) return CopyTarget::Taken;
    const Descriptor in{::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    const Descriptor out{::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat a, b;
    if (in.fd < 0 || out.fd < 0 || ::fstat(in.fd, &a) != 0 || ::fstat(out.fd, &b) != 0 || !S_ISREG(a.st_mode) ||
        !S_ISREG(b.st_mode))
        return CopyTarget::Taken;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return CopyTarget::HoldsSource;
    return a.st_size == b.st_size && sameBytes(in.fd, out.fd) ? CopyTarget::HoldsSource : CopyTarget::Taken;
}

bool copyFileSafely(const std::string& source, const std::string& target, bool& alreadyThere, std::string& error) {
    const FileSizeSignalGuard noSignal;
    alreadyThere = false;
    // Not blocking: a pipe put in the image's place fails the copy instead of hanging it.
    const Descriptor in{::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat held;
    if (in.fd < 0 || ::fstat(in.fd, &held) != 0) {
        error = systemError("cannot open " + source);
        return false;
    }
    if (!S_ISREG(held.st_mode)) {
        error = source + " is not a regular file";
        return false;
    }
    switch (copyTargetState(source, target)) {
    case CopyTarget::HoldsSource: alreadyThere = true; return true;
    case CopyTarget::Taken: {
        struct stat there;
        error = ::lstat(target.c_str(), &there) == 0 && S_ISLNK(there.st_mode)
                    ? "a symbolic link of that name is there; it is neither followed nor replaced"
                    : "another file of that name is there; it is not replaced";
        return false;
    }
    case CopyTarget::Free: break;
    }
    TempFile file;
    if (!file.create(target, error)) return false;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = systemError("cannot read " + source);
            return false;
        }
        if (n == 0) break;
        if (!file.write(buffer.data(), static_cast<std::size_t>(n), error)) return false;
    }
    return file.finish(target, error, /* replace */ false);
}

// --- The run log's file (declared in RunLog.h): its opening takes the platform's
// file calls, which are all made in this file.

namespace {

// The regular file name in the current directory, opened without following a link
// and without waiting on a pipe or device; -1, with why, when it cannot be.
int openLogFile(const std::string& name, std::string& why) {
    // Read as well as written where it may be: a mapping of the file needs both.
    const int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(name.c_str(), O_RDWR | flags, 0666);
    if (fd < 0 && errno == EACCES) fd = ::open(name.c_str(), O_WRONLY | flags, 0666);
    if (fd < 0) {
        why = errno == ELOOP ? std::string("it is a symbolic link")
              : errno == ENXIO ? std::string("it is not a regular file")
                               : std::string(std::strerror(errno));
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(fd);
        why = !S_ISREG(st.st_mode) ? "it is not a regular file" : "the file has other names (hard links)";
        return -1;
    }
    return fd;
}

// Whether the lock on fd was had within the wait.
bool lockWithin(int fd, int milliseconds) {
    for (int waited = 0;; waited += 50) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK || waited >= milliseconds) return false;
        ::usleep(50 * 1000);
    }
}

// "Maya_osg_plugin.log" becomes "Maya_osg_plugin.1234.log".
std::string withProcessNumber(const std::string& name) {
    const std::string::size_type dot = name.rfind('.');
    const std::string pid = std::to_string(::getpid());
    return dot == std::string::npos ? name + "." + pid : name.substr(0, dot) + "." + pid + name.substr(dot);
}

}  // namespace

RunLogFile::~RunLogFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> RunLogFile::linesBeginning(const std::string& prefix) const {
    std::vector<std::string> lines;
    std::string line;
    char buffer[1 << 14];
    off_t at = 0;
    for (ssize_t n; fd_ >= 0 && (n = ::pread(fd_, buffer, sizeof buffer, at)) > 0; at += n) {
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                if (line.size() < 4096) line += buffer[i];
                continue;
            }
            if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
            line.clear();
        }
    }
    return lines;
}

bool openRunLog(RunLogStream& log, const char* name, RunLogFile& file, std::string& why) {
    if (file.isOpen() && !file.isScratch()) {
        if (log.openOn(file.fd_)) return true;
        why = std::strerror(errno);
        return false;
    }
    // Every name is made before a descriptor is opened: memory that runs out then
    // leaves neither a descriptor nor a lock behind.
    std::string candidates[2] = {name, withProcessNumber(name)};
    for (std::string& candidate : candidates) {
        const int fd = openLogFile(candidate, why);
        if (fd < 0) return false;
        // Another export writes its log there; the first name is waited for a little.
        if (!lockWithin(fd, &candidate == candidates ? 1000 : 0)) {
            ::close(fd);
            why = "another export holds it";
            continue;
        }
        if (file.fd_ >= 0) ::close(file.fd_);
        file.fd_ = fd;
        file.name_.swap(candidate);
        if (log.openOn(fd)) return true;
        why = std::strerror(errno);
        return false;
    }
    return false;
}

bool openScratchLog(RunLogStream& log, RunLogFile& file) {
    int fd = -1;
    for (const char* folder : {"/tmp", "/var/tmp"})
        if (fd < 0) fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (file.fd_ >= 0) ::close(file.fd_);
    file.fd_ = fd;
    file.name_.clear();
    return log.openOn(fd);
}

namespace {

// Each step of the log's mapping: three calls a megabyte of log, and no more of the
// process's memory, as the pages written into count as its own while they are mapped
// and only the last step stays mapped.
constexpr std::size_t kLogStep = std::size_t(1) << 20;
// Without a mapping, what a file stream holds between its writes.
constexpr std::size_t kLogWriteBuffer = 8192;

std::size_t pageSize() {
    static const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

}  // namespace

RunLogBuffer::~RunLogBuffer() { close(); }

bool RunLogBuffer::open(int fd) {
    close();
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return false;
    if (::ftruncate(own, 0) != 0) {
        const int error = errno;
        ::close(own);
        errno = error;
        return false;
    }
    fd_ = own;
    return true;
}

bool RunLogBuffer::close() {
    if (fd_ < 0) return false;
    bool whole = !failed_;
    if (window_) {
        const std::int64_t end = position();
        ::munmap(window_, windowSize_);
        window_ = nullptr;
        // The reserved zero bytes after the last line go.
        if (::ftruncate(fd_, static_cast<off_t>(end)) != 0) whole = false;
    } else if (whole && pbase()) {
        whole = drain();
    }
    if (::close(fd_) != 0) whole = false;
    fd_ = -1;
    windowSize_ = 0;
    start_ = 0;
    failed_ = false;
    buffer_.clear();
    setp(nullptr, nullptr);
    return whole;
}

// The next step of the file mapped, from the page that holds the position on. Its
// disk space is reserved first: a page touched past what the disk can hold would end
// the process (SIGBUS) instead of failing a call.
bool RunLogBuffer::reserveWindow() {
    const std::int64_t at = position();
    const std::int64_t from = at - at % static_cast<std::int64_t>(pageSize());
    int reserved;
    while ((reserved = ::posix_fallocate(fd_, static_cast<off_t>(from), static_cast<off_t>(kLogStep))) == EINTR) {
    }
    if (reserved != 0) return false;
    void* mapped = ::mmap(nullptr, kLogStep, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, static_cast<off_t>(from));
    if (mapped == MAP_FAILED) return false;
    if (window_) ::munmap(window_, windowSize_);
    window_ = static_cast<char*>(mapped);
    windowSize_ = kLogStep;
    start_ = from;
    setp(window_, window_ + windowSize_);
    pbump(static_cast<int>(at - from));
    return true;
}

// From here on each flush writes: the file holds what was written, no zero bytes after.
void RunLogBuffer::useWrites() {
    const std::int64_t at = position();
    if (window_) ::munmap(window_, windowSize_);
    window_ = nullptr;
    windowSize_ = 0;
    start_ = at;
    setp(nullptr, nullptr);
    if (::ftruncate(fd_, static_cast<off_t>(at)) != 0) {
        failed_ = true;
        return;
    }
    buffer_.resize(kLogWriteBuffer);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool RunLogBuffer::drain() {
    const char* data = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    while (left > 0) {
        const ssize_t n = ::pwrite(fd_, data, left, static_cast<off_t>(start_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            setp(nullptr, nullptr);
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
        start_ += n;
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return true;
}

RunLogBuffer::int_type RunLogBuffer::overflow(int_type c) {
    if (fd_ < 0 || failed_) return traits_type::eof();
    if (buffer_.empty()) {
        if (!reserveWindow()) useWrites();
    } else if (!drain()) {
        return traits_type::eof();
    }
    if (failed_) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int RunLogBuffer::sync() {
    // A byte in the mapping is in the file already.
    if (fd_ < 0 || window_ || !pbase()) return 0;
    return drain() ? 0 : -1;
}

bool RunLogStream::openOn(int fd) {
    if (!logBuffer.open(fd)) return false;
    clear();
    return true;
}

static_assert(sizeof(sigset_t) <= 256, "FileSizeSignalGuard holds a sigset_t");

FileSizeSignalGuard::FileSizeSignalGuard() noexcept {
    sigset_t fileSize;
    sigemptyset(&fileSize);
    sigaddset(&fileSize, SIGXFSZ);
    sigset_t* saved = reinterpret_cast<sigset_t*>(savedMask_);
    blocked_ = ::pthread_sigmask(SIG_BLOCK, &fileSize, saved) == 0 && !sigismember(saved, SIGXFSZ);
}

FileSizeSignalGuard::~FileSizeSignalGuard() {
    if (!blocked_) return;
    // A signal the limit raised meanwhile is pending; taken here, it ends nothing.
    sigset_t pending;
    if (::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ)) {
        sigset_t fileSize;
        sigemptyset(&fileSize);
        sigaddset(&fileSize, SIGXFSZ);
        int taken;
        ::sigwait(&fileSize, &taken);
    }
    ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(savedMask_), nullptr);
}
