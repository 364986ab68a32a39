// A recorder of what a process writes to files, preloaded (LD_PRELOAD) into the process it watches:
// each write with its bytes, each truncation, sync, creation, removal and rename of a file whose
// folder is one of the watched ones (DAVADI_IORECORD_ROOTS, separated by ":"), and each sync of
// such a folder, appended in order to DAVADI_IORECORD_TRACE. The crash-state suite builds from it
// every disk state a power cut could leave. A call it cannot follow (a shared writable mapping, a
// copy between files, a duplicated descriptor) on a watched file is recorded as such, so the suite
// refuses the trace instead of building states from half of it. Writes to "-shm" files are left
// out: SQLite rebuilds that index after a crash.
//
// With DAVADI_IORECORD_NOSYNC set instead, it records nothing and makes every file sync return at
// once: for the processes that only open the states, which model no power cut of their own.
//
// A record: kind, descriptor, inode, offset, length, the length of its text and of its bytes (each
// as the fixed-size head below), then the text (a path; two paths joined by a NUL for a rename; a
// marker's words) and the bytes written. Kinds: 'O' opened (how, in the offset), 'C' closed, 'W'
// written, 'T' truncated, 'S' a file synced, 'D' a folder synced, 'A' the whole file system synced,
// 'U' removed, 'R' renamed, 'M' a mark, 'X' a call not followed. iorecord_mark(text) lets the
// process mark a point of its own (a call that returned).
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Head
{
    uint32_t kind;
    int32_t fd;
    uint64_t ino;
    uint64_t offset;
    uint64_t length;
    uint32_t textLength;
    uint32_t dataLength;
};

// What an 'O' record's offset tells of the opening.
constexpr uint64_t Created = 1;
constexpr uint64_t Truncated = 2;
constexpr uint64_t Directory = 4;

struct Watched
{
    uint64_t ino;
    std::string path;
    bool directory;
};

template <typename F> F real(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

#define REAL(name) static const auto real_##name = real<decltype(&::name)>(#name)

struct Recorder
{
    std::recursive_mutex lock;
    int trace = -1;
    pid_t owner = 0;
    bool noSync = getenv("DAVADI_IORECORD_NOSYNC") != nullptr;
    std::vector<std::string> roots;
    std::unordered_map<int, Watched> files;

    Recorder()
    {
        const char* tracePath = getenv("DAVADI_IORECORD_TRACE");
        const char* rootList = getenv("DAVADI_IORECORD_ROOTS");
        if (!tracePath || !rootList)
            return;
        std::string list = rootList;
        for (size_t start = 0; start <= list.size();) {
            size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            char resolved[PATH_MAX];
            if (end > start && realpath(list.substr(start, end - start).c_str(), resolved))
                roots.push_back(resolved);
            start = end + 1;
        }
        REAL(open);
        trace = real_open(tracePath, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        owner = getpid();
    }

    bool active() const { return trace >= 0 && getpid() == owner; }

    void put(uint32_t kind, int fd, uint64_t ino, uint64_t offset, uint64_t length, const std::string& text,
             const void* data = nullptr, size_t dataLength = 0)
    {
        REAL(write);
        Head head{kind, fd, ino, offset, length, uint32_t(text.size()), uint32_t(dataLength)};
        std::string record(reinterpret_cast<const char*>(&head), sizeof head);
        record += text;
        record.append(static_cast<const char*>(data ? data : ""), dataLength);
        for (size_t done = 0; done < record.size();) {
            const ssize_t n = real_write(trace, record.data() + done, record.size() - done);
            if (n <= 0)
                abort(); // a trace with a hole would give wrong states
            done += size_t(n);
        }
    }

    // The absolute path of `path` (as opened relative to `dirfd`) with its folder resolved; "" when
    // it lies outside every watched folder or names SQLite's shared-memory index.
    std::string watchedPath(int dirfd, const char* path, bool directory = false)
    {
        if (!path)
            return {};
        std::string full = path;
        if (full.empty())
            return {};
        if (full[0] != '/') {
            char base[PATH_MAX];
            if (dirfd == AT_FDCWD) {
                if (!getcwd(base, sizeof base))
                    return {};
            } else {
                const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
                const ssize_t n = readlink(link.c_str(), base, sizeof base - 1);
                if (n <= 0)
                    return {};
                base[n] = 0;
            }
            full = std::string(base) + "/" + full;
        }
        while (full.size() > 1 && full.back() == '/')
            full.pop_back();
        const size_t slash = full.rfind('/');
        const std::string folder = directory ? full : full.substr(0, slash ? slash : 1);
        char resolved[PATH_MAX];
        if (!realpath(folder.c_str(), resolved))
            return {};
        for (const std::string& root : roots) {
            if (root != resolved)
                continue;
            if (directory)
                return root;
            const std::string name = full.substr(slash + 1);
            if (name.size() >= 4 && name.compare(name.size() - 4, 4, "-shm") == 0)
                return {};
            return root + "/" + name;
        }
        return {};
    }

    void opened(int dirfd, const char* path, int flags, bool existed, int fd)
    {
        if (fd < 0 || !active())
            return;
        struct stat found;
        if (fstat(fd, &found) != 0)
            return;
        const bool directory = S_ISDIR(found.st_mode);
        const std::string full = watchedPath(dirfd, path, directory);
        if (full.empty())
            return;
        files[fd] = Watched{uint64_t(found.st_ino), full, directory};
        uint64_t how = directory ? Directory : 0;
        if (!existed)
            how |= Created;
        else if (flags & O_TRUNC)
            how |= Truncated;
        put('O', fd, found.st_ino, how, 0, full);
    }

    const Watched* watched(int fd)
    {
        if (!active())
            return nullptr;
        const auto found = files.find(fd);
        return found == files.end() ? nullptr : &found->second;
    }
};

Recorder& recorder()
{
    static Recorder* one = new Recorder(); // never destroyed: calls go on during exit
    return *one;
}

bool exists(int dirfd, const char* path)
{
    struct stat found;
    return fstatat(dirfd, path, &found, AT_SYMLINK_NOFOLLOW) == 0;
}

// Runs `call` (which returns the descriptor) and records what it opened.
template <typename Call> int recordedOpen(int dirfd, const char* path, int flags, Call call)
{
    Recorder& r = recorder();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    const bool existed = !(flags & O_CREAT) || exists(dirfd, path);
    const int fd = call();
    r.opened(dirfd, path, flags, existed, fd);
    return fd;
}

// Runs `call` with the recorder held: its record follows the call's effect with nothing between.
template <typename Call> auto locked(Call call)
{
    Recorder& r = recorder();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    return call(r);
}

mode_t modeOf(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
}

ssize_t written(int fd, const void* data, ssize_t n, off_t offset)
{
    Recorder& r = recorder();
    const Watched* file = r.watched(fd);
    if (file && !file->directory && n > 0)
        r.put('W', fd, file->ino, uint64_t(offset), uint64_t(n), file->path, data, size_t(n));
    return n;
}

// Where a plain write() will land: the end for a file opened to append, else its offset.
off_t writeOffset(int fd)
{
    if (fcntl(fd, F_GETFL) & O_APPEND) {
        struct stat found;
        return fstat(fd, &found) == 0 ? found.st_size : 0;
    }
    return lseek(fd, 0, SEEK_CUR);
}

void unsupported(int fd, const char* what)
{
    locked([&](Recorder& r) {
        if (const Watched* file = r.watched(fd))
            r.put('X', fd, file->ino, 0, 0, std::string(what) + " " + file->path);
    });
}

int removed(int dirfd, const char* path, int result)
{
    Recorder& r = recorder();
    const std::string full = result == 0 && r.active() ? r.watchedPath(dirfd, path) : std::string();
    if (!full.empty())
        r.put('U', -1, 0, 0, 0, full);
    return result;
}

int renamedAt(int fromfd, const char* from, int tofd, const char* to, int result)
{
    Recorder& r = recorder();
    if (result != 0 || !r.active())
        return result;
    const std::string source = r.watchedPath(fromfd, from);
    const std::string target = r.watchedPath(tofd, to);
    if (source.empty() != target.empty())
        r.put('X', -1, 0, 0, 0, "rename across watched folders " + source + " " + target);
    else if (!source.empty())
        r.put('R', -1, 0, 0, 0, source + std::string(1, '\0') + target);
    return result;
}

int synced(int fd, int (*sync)(int))
{
    Recorder& r = recorder();
    if (r.noSync)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    const int result = sync(fd);
    const Watched* file = result == 0 ? r.watched(fd) : nullptr;
    if (file)
        r.put(file->directory ? 'D' : 'S', fd, file->ino, 0, 0, file->path);
    return result;
}

} // namespace

extern "C" {

void iorecord_mark(const char* text)
{
    locked([&](Recorder& r) {
        if (r.active())
            r.put('M', -1, 0, 0, 0, text ? text : "");
    });
}

// The opening calls, each taking a mode only with O_CREAT or O_TMPFILE: name, its parameters before
// the flags, the folder a relative path is taken in, the arguments before the flags.
#define UNPACK(...) __VA_ARGS__
#define RECORDED_OPEN(name, params, dirfd, args)                                                             \
    int name(UNPACK params, int flags, ...)                                                                  \
    {                                                                                                        \
        REAL(name);                                                                                          \
        va_list rest;                                                                                        \
        va_start(rest, flags);                                                                               \
        const mode_t mode = modeOf(flags, rest);                                                             \
        va_end(rest);                                                                                        \
        return recordedOpen(dirfd, path, flags, [&] { return real_##name(UNPACK args, flags, mode); });      \
    }
RECORDED_OPEN(open, (const char* path), AT_FDCWD, (path))
RECORDED_OPEN(open64, (const char* path), AT_FDCWD, (path))
RECORDED_OPEN(openat, (int dirfd, const char* path), dirfd, (dirfd, path))
RECORDED_OPEN(openat64, (int dirfd, const char* path), dirfd, (dirfd, path))

// What fortified callers reach when they pass no mode.
int __open_2(const char* path, int flags) { return open(path, flags, 0); }

int __open64_2(const char* path, int flags) { return open64(path, flags, 0); }

int __openat_2(int dirfd, const char* path, int flags) { return openat(dirfd, path, flags, 0); }

int __openat64_2(int dirfd, const char* path, int flags) { return openat64(dirfd, path, flags, 0); }

int creat(const char* path, mode_t mode) { return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode); }

int creat64(const char* path, mode_t mode) { return open64(path, O_CREAT | O_WRONLY | O_TRUNC, mode); }

int close(int fd)
{
    REAL(close);
    return locked([&](Recorder& r) {
        if (r.watched(fd)) {
            r.put('C', fd, 0, 0, 0, std::string());
            r.files.erase(fd);
        }
        return real_close(fd);
    });
}

ssize_t write(int fd, const void* data, size_t size)
{
    REAL(write);
    return locked([&](Recorder& r) {
        const off_t offset = r.watched(fd) ? writeOffset(fd) : 0;
        return written(fd, data, real_write(fd, data, size), offset);
    });
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    REAL(pwrite);
    return locked([&](Recorder&) { return written(fd, data, real_pwrite(fd, data, size, offset), offset); });
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset)
{
    REAL(pwrite64);
    return locked(
        [&](Recorder&) { return written(fd, data, real_pwrite64(fd, data, size, offset), offset); });
}

// Calls the recorder does not follow, refused on a watched file: name, parameters, the descriptor
// written to, the arguments.
#define UNFOLLOWED(type, name, params, fd, args)                                                             \
    type name(UNPACK params)                                                                                 \
    {                                                                                                        \
        REAL(name);                                                                                          \
        unsupported(fd, #name);                                                                              \
        return real_##name(UNPACK args);                                                                     \
    }
UNFOLLOWED(ssize_t, writev, (int fd, const struct iovec* parts, int count), fd, (fd, parts, count))
UNFOLLOWED(ssize_t, pwritev, (int fd, const struct iovec* parts, int count, off_t at), fd,
           (fd, parts, count, at))
UNFOLLOWED(int, fallocate, (int fd, int mode, off_t at, off_t length), fd, (fd, mode, at, length))
UNFOLLOWED(int, posix_fallocate, (int fd, off_t at, off_t length), fd, (fd, at, length))
UNFOLLOWED(ssize_t, copy_file_range,
           (int in, off64_t* from, int out, off64_t* to, size_t size, unsigned int flags), out,
           (in, from, out, to, size, flags))
UNFOLLOWED(ssize_t, sendfile, (int out, int in, off_t* from, size_t count), out, (out, in, from, count))
UNFOLLOWED(int, dup, (int fd), fd, (fd))
UNFOLLOWED(int, dup2, (int fd, int to), fd, (fd, to))
UNFOLLOWED(int, sync_file_range, (int fd, off64_t at, off64_t size, unsigned int flags), fd,
           (fd, at, size, flags))

int ftruncate(int fd, off_t length)
{
    REAL(ftruncate);
    return locked([&](Recorder& r) {
        const int result = real_ftruncate(fd, length);
        const Watched* file = result == 0 ? r.watched(fd) : nullptr;
        if (file)
            r.put('T', fd, file->ino, 0, uint64_t(length), file->path);
        return result;
    });
}

int ftruncate64(int fd, off64_t length) { return ftruncate(fd, off_t(length)); }

int truncate(const char* path, off_t length)
{
    REAL(truncate);
    return locked([&](Recorder& r) {
        if (r.active() && !r.watchedPath(AT_FDCWD, path).empty())
            r.put('X', -1, 0, 0, 0, std::string("truncate ") + path);
        return real_truncate(path, length);
    });
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    REAL(mmap);
    if ((protection & PROT_WRITE) && (flags & MAP_SHARED))
        unsupported(fd, "mmap");
    return real_mmap(address, length, protection, flags, fd, offset);
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off64_t offset)
{
    return mmap(address, length, protection, flags, fd, off_t(offset));
}

int fsync(int fd)
{
    REAL(fsync);
    return synced(fd, real_fsync);
}

int fdatasync(int fd)
{
    REAL(fdatasync);
    return synced(fd, real_fdatasync);
}

// The whole file system flushed (Debian's "sync" at the end of every run does the same): 'A'.
void sync()
{
    REAL(sync);
    if (recorder().noSync)
        return;
    locked([&](Recorder& r) {
        real_sync();
        if (r.active())
            r.put('A', -1, 0, 0, 0, std::string());
    });
}

int syncfs(int fd)
{
    REAL(syncfs);
    if (recorder().noSync)
        return 0;
    return locked([&](Recorder& r) {
        const int result = real_syncfs(fd);
        if (result == 0 && r.active())
            r.put('A', fd, 0, 0, 0, std::string());
        return result;
    });
}

int unlink(const char* path)
{
    REAL(unlink);
    return locked([&](Recorder&) { return removed(AT_FDCWD, path, real_unlink(path)); });
}

int unlinkat(int dirfd, const char* path, int flags)
{
    REAL(unlinkat);
    return locked([&](Recorder&) {
        const int result = real_unlinkat(dirfd, path, flags);
        return flags & AT_REMOVEDIR ? result : removed(dirfd, path, result);
    });
}

int rename(const char* from, const char* to)
{
    REAL(rename);
    return locked([&](Recorder&) { return renamedAt(AT_FDCWD, from, AT_FDCWD, to, real_rename(from, to)); });
}

int renameat(int fromfd, const char* from, int tofd, const char* to)
{
    REAL(renameat);
    return locked(
        [&](Recorder&) { return renamedAt(fromfd, from, tofd, to, real_renameat(fromfd, from, tofd, to)); });
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned int flags)
{
    REAL(renameat2);
    return locked([&](Recorder&) {
        return renamedAt(fromfd, from, tofd, to, real_renameat2(fromfd, from, tofd, to, flags));
    });
}
}
