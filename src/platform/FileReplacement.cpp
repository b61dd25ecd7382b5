#include "platform/FileReplacement.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// A sync that the file system does not offer is no failure: there is nothing more to wait for.
bool syncUnsupported(int errorCode) {
    return errorCode == EINVAL || errorCode == ENOTSUP || errorCode == EOPNOTSUPP || errorCode == ENOSYS;
}

// The folder at `path` and those above it, made where missing; the error code of the first that could
// not be. An entry in the way that is no folder (a link to nowhere included) fails.
int makeFolders(const QString& path) {
    struct stat st {};
    if (::stat(encoded(path).constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const QString up = QFileInfo(path).absolutePath();
    if (up != path) {
        if (const int failed = makeFolders(up))
            return failed;
    }
    if (::mkdir(encoded(path).constData(), 0777) == 0)
        return 0;
    const int failed = errno;
    if (failed == EEXIST && ::stat(encoded(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    return failed;
}

// A new file's name beside `file`, as QSaveFile names it: the file's name and six random letters or digits.
QByteArray newFileName(const QString& file) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = encoded(file) + '.';
    for (int i = 0; i < 6; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return name;
}

// A file made without a name is given one through /proc; without /proc it could never get one.
bool unnamedFilesCanBeNamed() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

constexpr int nameTries = 16;

} // namespace

FileReplacement::FileReplacement(const QString& path) {
    QFileInfo at(path);
    targetPath = at.absoluteFilePath();
    if (at.isSymLink()) {
        int depth = 128;
        while (--depth && at.isSymLink())
            at.setFile(at.symLinkTarget());
        if (depth > 0)
            targetPath = at.absoluteFilePath();
    }
    folder = QFileInfo(targetPath).absolutePath();
}

FileReplacement::~FileReplacement() {
    dropNewFile();
}

bool FileReplacement::fail(int errorCode) {
    code = errorCode ? errorCode : EIO;
    dropNewFile();
    return false;
}

void FileReplacement::dropNewFile() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (!newName.isEmpty())
        ::unlink(newName.constData());
    newName.clear();
}

bool FileReplacement::write(const QByteArray& bytes) {
    dropNewFile();
    code = 0;
    const QByteArray file = encoded(targetPath);
    struct stat st {};
    const bool exists = ::stat(file.constData(), &st) == 0;
    if (!exists && errno != ENOENT)
        return fail(errno);
    if (exists) {
        if (S_ISDIR(st.st_mode))
            return fail(EISDIR);
        // A file the user made read-only stays as it is, though its folder would take a new one.
        if (::faccessat(AT_FDCWD, file.constData(), W_OK, AT_EACCESS) != 0)
            return fail(errno);
    } else if (const int failed = makeFolders(folder)) {
        return fail(failed);
    }

    // Unreadable to others until it has the file's permissions.
    const mode_t mode = exists ? 0600 : 0666;
    if (unnamedFilesCanBeNamed()) {
        // A file without a name until it is written whole: nothing is left behind if the process dies.
        fd = ::open(encoded(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR)
            return fail(errno);
    }
    for (int i = 0; fd < 0 && i < nameTries; ++i) {
        const QByteArray name = newFileName(targetPath);
        fd = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0)
            newName = name;
        else if (errno != EEXIST)
            return fail(errno);
    }
    if (fd < 0)
        return fail(EEXIST);
    if (exists) {
        ::fchmod(fd, st.st_mode & 0777);
    } else {
        // As QSettings leaves a file it made: the owner reads and writes it whatever the umask.
        struct stat made {};
        if (::fstat(fd, &made) == 0 && (made.st_mode & 0600) != 0600)
            ::fchmod(fd, (made.st_mode & 0777) | 0600);
    }

    const char* from = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, from, size_t(std::min<qsizetype>(left, 1 << 30)));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail(written < 0 ? errno : ENOSPC);
        from += written;
        left -= written;
    }
    if (::fsync(fd) != 0 && !syncUnsupported(errno))
        return fail(errno);
    if (newName.isEmpty()) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        for (int i = 0; newName.isEmpty() && i < nameTries; ++i) {
            const QByteArray name = newFileName(targetPath);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                newName = name;
            else if (errno != EEXIST)
                return fail(errno);
        }
        if (newName.isEmpty())
            return fail(EEXIST);
    }
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0)
        return fail(errno);
    return true;
}

bool FileReplacement::commit() {
    if (newName.isEmpty())
        return fail(code ? code : EBADF);
    if (::rename(newName.constData(), encoded(targetPath).constData()) != 0)
        return fail(errno);
    newName.clear();
    const int dir = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder the user may write but not read cannot be opened to sync: the rename stands as made.
    if (dir < 0)
        return true;
    const bool synced = ::fsync(dir) == 0 || syncUnsupported(errno);
    const int failed = errno;
    ::close(dir);
    if (!synced) {
        code = failed;
        return false;
    }
    return true;
}
