#include "platform/DirHandle.h"

#include "platform/FileSystemError.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace fsx {

namespace {

QByteArray encoded(const QString& name) {
    return QFile::encodeName(name);
}

[[noreturn]] void fail(const char* operation, const QString& path, int code) {
    throw FileSystemError::fromErrno(QString::fromLatin1(operation), path, code);
}

// Writes all of `data`, retrying after interruptions; the errno of the failure otherwise.
int writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, std::size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

// Hands `each` every name in the folder open as `fd` but "." and ".." (with `visibleOnly`, none that starts
// with a dot), as the file system has it: a name that is not valid text too. `where` gives the folder's path
// for an error, only when there is one.
template <typename Each, typename Where> void forEachName(int fd, bool visibleOnly, Each each, Where where) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        fail("list", where(), errno);
    DIR* stream = ::fdopendir(copy);
    if (!stream) {
        const int code = errno;
        ::close(copy);
        fail("list", where(), code);
    }
    ::rewinddir(stream);
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (!entry) {
            const int code = errno;
            ::closedir(stream);
            if (code != 0)
                fail("list", where(), code);
            return;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (visibleOnly || name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        each(name);
    }
}

QStringList namesOf(const DirHandle& dir, bool visibleOnly) {
    QStringList names;
    forEachName(
        dir.fd(), visibleOnly, [&names](const char* name) { names.append(QFile::decodeName(name)); },
        [&dir] { return dir.path(); });
    return names;
}

} // namespace

DirHandle::~DirHandle() {
    if (descriptor >= 0)
        ::close(descriptor);
}

DirHandle::DirHandle(DirHandle&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1)), folderPath(std::move(other.folderPath)) {}

DirHandle& DirHandle::operator=(DirHandle&& other) noexcept {
    if (this != &other) {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = std::exchange(other.descriptor, -1);
        folderPath = std::move(other.folderPath);
    }
    return *this;
}

DirHandle DirHandle::open(const QString& path) {
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail("open folder", path, errno);
    return DirHandle(fd, path);
}

QString DirHandle::pinnedPath() const {
    return QStringLiteral("/proc/self/fd/%1").arg(descriptor);
}

QString DirHandle::pathOf(const QString& name) const {
    return folderPath == QLatin1String("/") ? folderPath + name : folderPath + QLatin1Char('/') + name;
}

DirHandle::Kind DirHandle::kind(const QString& name) const {
    struct stat st {};
    if (::fstatat(descriptor, encoded(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return Kind::none;
        fail("look up", pathOf(name), errno);
    }
    if (S_ISLNK(st.st_mode))
        return Kind::link;
    if (S_ISDIR(st.st_mode))
        return Kind::directory;
    if (S_ISREG(st.st_mode))
        return Kind::file;
    return Kind::other;
}

DirHandle DirHandle::child(const QString& name) const {
    const int fd =
        ::openat(descriptor, encoded(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int code = errno;
        // O_DIRECTORY may report a link as "not a folder"; tell it apart.
        if (code == ENOTDIR && kind(name) == Kind::link)
            code = ELOOP;
        fail("open folder", pathOf(name), code);
    }
    return DirHandle(fd, pathOf(name));
}

void DirHandle::makeFolder(const QString& name, unsigned mode) const {
    if (::mkdirat(descriptor, encoded(name).constData(), mode) != 0)
        fail("create folder", pathOf(name), errno);
}

DirHandle DirHandle::makeChild(const QString& name) const {
    if (::mkdirat(descriptor, encoded(name).constData(), 0777) != 0 && errno != EEXIST)
        fail("create folder", pathOf(name), errno);
    return child(name);
}

QStringList DirHandle::visibleNames() const {
    return namesOf(*this, true);
}

QStringList DirHandle::allNames() const {
    return namesOf(*this, false);
}

int DirHandle::openFile(const QString& name) const {
    const int fd =
        ::openat(descriptor, encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        fail("open", pathOf(name), errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        fail("open", pathOf(name), code);
    }
    // Non-blocking only so that a FIFO could not hang the open; regular files never block.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void DirHandle::copyFrom(int from, const QString& name, Sync sync) const {
    const QByteArray target = encoded(name);
    const int to =
        ::openat(descriptor, target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (to < 0)
        fail("copy", pathOf(name), errno);
    int code = 0;
    if (::lseek(from, 0, SEEK_SET) < 0) {
        code = errno;
    } else {
        char buffer[1 << 16];
        while (code == 0) {
            const ssize_t n = ::read(from, buffer, sizeof buffer);
            if (n < 0) {
                if (errno != EINTR)
                    code = errno;
                continue;
            }
            if (n == 0)
                break;
            code = writeAll(to, buffer, n);
        }
    }
    if (code == 0 && sync == Sync::yes && ::fsync(to) != 0)
        code = errno;
    if (::close(to) != 0 && code == 0)
        code = errno;
    // The folder's new entry too. A file system that cannot sync a folder at all says EINVAL: it has
    // nothing to write.
    if (code == 0 && sync == Sync::yes && ::fsync(descriptor) != 0 && errno != EINVAL)
        code = errno;
    if (code != 0) {
        ::unlinkat(descriptor, target.constData(), 0);
        fail("copy", pathOf(name), code);
    }
}

void DirHandle::writeNew(const QString& name, const QByteArray& data, unsigned mode) const {
    const QByteArray target = encoded(name);
    const int fd =
        ::openat(descriptor, target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        fail("write", pathOf(name), errno);
    int code = writeAll(fd, data.constData(), data.size());
    if (code == 0 && ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code != 0) {
        ::unlinkat(descriptor, target.constData(), 0);
        fail("write", pathOf(name), code);
    }
}

void DirHandle::moveTo(const QString& name, const DirHandle& to, const QString& toName) const {
    const QByteArray f = encoded(name);
    const QByteArray t = encoded(toName);
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, descriptor, f.constData(), to.descriptor, t.constData(), RENAME_NOREPLACE) ==
        0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        fail("move", to.pathOf(toName), errno);
#endif
    // File systems without RENAME_NOREPLACE: link() refuses an existing target just as atomically.
    if (::linkat(descriptor, f.constData(), to.descriptor, t.constData(), 0) != 0)
        fail("move", to.pathOf(toName), errno);
    if (::unlinkat(descriptor, f.constData(), 0) != 0) {
        const int code = errno;
        ::unlinkat(to.descriptor, t.constData(), 0);
        fail("move", pathOf(name), code);
    }
}

void DirHandle::replace(const QString& name, const QString& toName) const {
    if (::renameat(descriptor, encoded(name).constData(), descriptor, encoded(toName).constData()) != 0)
        fail("write", pathOf(toName), errno);
}

void DirHandle::remove(const QString& name) const {
    if (::unlinkat(descriptor, encoded(name).constData(), 0) != 0)
        fail("remove", pathOf(name), errno);
}

void DirHandle::removeTree(const QString& name, const std::function<void(const QString&)>& listed) const {
    // A walk over a list of levels, not a recursion: a leftover may be deeper than a worker's stack allows.
    // Each level keeps the names still to remove. Descriptors are kept for every `stretch`-th level and for
    // the levels below the last of those; a closed level is opened again by name from the one above it when
    // the walk climbs back, so a chain of any depth holds depth / stretch + stretch descriptors. Every open
    // is relative to an open ancestor and never follows a link, and a level opened again must be the very
    // folder it was, so the walk never leaves the tree.
    constexpr std::size_t stretch = 128;
    struct Level {
        explicit Level(QByteArray name) : name(std::move(name)) {}
        QByteArray name; // in the level above
        DirHandle folder;
        dev_t device = 0;
        ino_t inode = 0;
        std::vector<QByteArray> entries;
        std::size_t next = 0;
    };
    std::vector<Level> levels;

    const auto pathAt = [&](std::size_t depth, const QByteArray& entry = {}) {
        QString path = pathOf(QFile::decodeName(levels[0].name));
        for (std::size_t i = 1; i <= depth && i < levels.size(); ++i)
            path += QLatin1Char('/') + QFile::decodeName(levels[i].name);
        if (!entry.isNull())
            path += QLatin1Char('/') + QFile::decodeName(entry);
        return path;
    };
    const auto parentFd = [&](std::size_t depth) {
        return depth == 0 ? descriptor : levels[depth - 1].folder.fd();
    };
    // Opens level `depth` from its (open) parent; `again` when it was open before. False when a folder inside
    // the tree went since it was listed.
    const auto open = [&](std::size_t depth, bool again) {
        Level& level = levels[depth];
        const int fd = ::openat(parentFd(depth), level.name.constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            int code = errno;
            if (code == ENOENT && depth > 0 && !again)
                return false;
            struct stat st {};
            // O_DIRECTORY may report a link as "not a folder"; tell it apart.
            if (code == ENOTDIR &&
                ::fstatat(parentFd(depth), level.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                code = ELOOP;
            fail("open folder", pathAt(depth), code);
        }
        level.folder = DirHandle(fd, QString());
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            fail("open folder", pathAt(depth), errno);
        if (again && (st.st_dev != level.device || st.st_ino != level.inode))
            fail("remove", pathAt(depth), ESTALE); // another folder was put in its place meanwhile
        level.device = st.st_dev;
        level.inode = st.st_ino;
        return true;
    };
    const auto list = [&](std::size_t depth) {
        std::vector<QByteArray>& entries = levels[depth].entries;
        forEachName(
            levels[depth].folder.fd(), false, [&entries](const char* entry) { entries.emplace_back(entry); },
            [&] { return pathAt(depth); });
    };

    levels.emplace_back(encoded(name));
    open(0, false);
    list(0);
    if (listed)
        listed(pathAt(0));
    while (!levels.empty()) {
        const std::size_t depth = levels.size() - 1;
        Level& level = levels.back();
        if (level.next < level.entries.size()) {
            QByteArray entry = level.entries[level.next++];
            // An entry that went since the listing (another removal of the same tree) is done with.
            struct stat st {};
            if (::fstatat(level.folder.fd(), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue;
                fail("look up", pathAt(depth, entry), errno);
            }
            if (!S_ISDIR(st.st_mode)) {
                if (::unlinkat(level.folder.fd(), entry.constData(), 0) != 0 && errno != ENOENT)
                    fail("remove", pathAt(depth, entry), errno);
                continue;
            }
            levels.emplace_back(std::move(entry));
            if (!open(depth + 1, false)) {
                levels.pop_back();
                continue;
            }
            list(depth + 1);
            if (listed)
                listed(pathAt(depth + 1));
            // A new stretch begins: the levels between the two last kept ones close.
            if ((depth + 1) % stretch == 0)
                for (std::size_t i = depth + 2 - stretch; i <= depth; ++i)
                    levels[i].folder = DirHandle();
            continue;
        }
        // Everything inside is gone: the folder itself goes from the level above, opened again if need be.
        level.folder = DirHandle();
        if (depth > 0 && !levels[depth - 1].folder.isOpen()) {
            std::size_t from = depth - 1;
            while (!levels[from - 1].folder.isOpen())
                --from;
            for (std::size_t i = from; i < depth; ++i)
                open(i, true);
        }
        if (::unlinkat(parentFd(depth), level.name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            fail("remove", pathAt(depth), errno);
        levels.pop_back();
    }
}

qsizetype DirHandle::nameMax() const {
    const long max = ::fpathconf(descriptor, _PC_NAME_MAX);
    return max > 0 ? qsizetype(max) : qsizetype(NAME_MAX);
}

bool DirHandle::tryLock() const {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno == EWOULDBLOCK)
        return false;
    fail("lock", folderPath, errno);
}

void DirHandle::lock(bool exclusive) const {
    while (::flock(descriptor, exclusive ? LOCK_EX : LOCK_SH) != 0)
        if (errno != EINTR)
            fail("lock", folderPath, errno);
}

void DirHandle::unlock() const {
    ::flock(descriptor, LOCK_UN);
}

} // namespace fsx
