#include "platform/Fsx.h"

#include "platform/FileSystemError.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fsx {

namespace {

bool lstatOf(const QString& path, struct stat* st) {
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}

int renameNoReplace(const QString& from, const QString& to) {
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // File systems without RENAME_NOREPLACE: link() refuses an existing target just as atomically.
    if (::link(f.constData(), t.constData()) != 0)
        return errno;
    if (::unlink(f.constData()) != 0) {
        const int e = errno;
        ::unlink(t.constData());
        return e;
    }
    return 0;
}

} // namespace

QString resolveExisting(const QString& path) {
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QStringList rest;
    while (true) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty()) {
            QString out = canonical;
            for (auto it = rest.crbegin(); it != rest.crend(); ++it)
                out = QDir::cleanPath(out + QLatin1Char('/') + *it);
            return out;
        }
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || existing == QLatin1String("/"))
            return QDir::cleanPath(path);
        rest.append(existing.mid(slash + 1));
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
}

bool hasSymlinkBelow(const QString& root, const QString& path) {
    const QString r = QDir::cleanPath(root);
    const QString p = QDir::cleanPath(path);
    QString current;
    if (r == QLatin1String("/")) {
        if (!p.startsWith(QLatin1Char('/')))
            return true;
        current = QString();
    } else {
        if (p == r)
            return false;
        if (!p.startsWith(r + QLatin1Char('/')))
            return true;
        current = r;
    }
    const QString below = p.mid(current.size() + 1);
    const QStringList parts = below.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        struct stat st {};
        if (!lstatOf(current, &st))
            return false;
        if (S_ISLNK(st.st_mode))
            return true;
    }
    return false;
}

bool isOccupied(const QString& path) {
    struct stat st {};
    if (lstatOf(path, &st))
        return true;
    // Anything but "no such entry" (no permission, a name too long) says nothing about the name: taking it
    // for "taken" made free-name searches run for ever.
    if (errno == ENOENT)
        return false;
    throw FileSystemError::fromErrno(QStringLiteral("look up"), path, errno);
}

bool isRegularFile(const QString& path) {
    struct stat st {};
    return lstatOf(path, &st) && S_ISREG(st.st_mode);
}

bool isRealDirectory(const QString& path) {
    struct stat st {};
    return lstatOf(path, &st) && S_ISDIR(st.st_mode);
}

SmallFile readSmallFile(const QString& path, qint64 maxBytes) {
    using State = SmallFile::State;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Looked at before it is opened: opening a pipe can wait for a writer, and opening a device can act.
    if (::stat(name.constData(), &st) != 0)
        return {errno == ENOENT || errno == ENOTDIR ? State::missing : State::unreadable, {}};
    if (!S_ISREG(st.st_mode))
        return {State::notAFile, {}};
    if (st.st_size > maxBytes)
        return {State::tooLarge, {}};
    // Non-blocking, so that a pipe swapped in after the look cannot stall the open.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return {errno == ENOENT ? State::missing : State::unreadable, {}};
    SmallFile result{State::read, {}};
    if (::fstat(fd, &st) != 0) {
        result.state = State::unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        result.state = State::notAFile;
    } else {
        // One byte past the bound tells a file that grew past it.
        const qint64 limit = maxBytes + 1;
        QByteArray bytes(qsizetype(std::min<qint64>(st.st_size + 1, limit)), Qt::Uninitialized);
        qint64 got = 0;
        while (got < limit) {
            if (got == bytes.size())
                bytes.resize(qsizetype(std::min<qint64>(limit, got * 2 + 4096)));
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result.state = State::unreadable;
                break;
            }
            if (n == 0)
                break;
            got += n;
        }
        if (result.state == State::read && got > maxBytes)
            result.state = State::tooLarge;
        if (result.state == State::read) {
            bytes.truncate(qsizetype(got));
            result.bytes = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

namespace {
// The dot before the extension: the last dot, unless it leads the name (".profile") or ends it ("notes.").
qsizetype extensionDot(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && dot < fileName.size() - 1 ? dot : -1;
}
} // namespace

namespace {
qsizetype utf8Size(const QString& s) {
    return QFile::encodeName(s).size();
}

// `fileName` with `insert` before its extension, the stem cut on a character boundary so that the whole
// fits `maxBytes`; when even the extension leaves no room, the name is cut as if it had none.
QString withInsertion(const QString& fileName, const QString& insert, qsizetype maxBytes) {
    const qsizetype dot = extensionDot(fileName);
    if (dot >= 0) {
        const QString tail = insert + fileName.mid(dot);
        const qsizetype room = maxBytes - utf8Size(tail);
        if (room > 0)
            return text::leftUtf8Bytes(fileName.left(dot), room) + tail;
    }
    return text::leftUtf8Bytes(fileName, std::max<qsizetype>(0, maxBytes - utf8Size(insert))) + insert;
}
} // namespace

QString numberedCopyName(const QString& fileName, qint64 n, qsizetype maxBytes) {
    // A name without an extension takes the number after the whole name.
    return withInsertion(fileName, QLatin1Char(' ') + QString::number(n), maxBytes);
}

QString fittedName(const QString& fileName, qsizetype maxBytes) {
    return utf8Size(fileName) <= maxBytes ? fileName : withInsertion(fileName, QString(), maxBytes);
}

FreeName freeCopyName(const DirHandle& folder, const QString& fileName,
                      const std::function<bool(const QString& name)>& identical) {
    const qsizetype maxBytes = folder.nameMax();
    QString candidate = fittedName(fileName, maxBytes);
    // The number cannot run out before the folder does; the bound only keeps it from overflowing.
    for (qint64 n = 2; n < std::numeric_limits<qint64>::max(); ++n) {
        const DirHandle::Kind kind = folder.kind(candidate);
        if (kind == DirHandle::Kind::none)
            return {candidate, false};
        if (identical && kind == DirHandle::Kind::file && identical(candidate))
            return {candidate, true};
        candidate = numberedCopyName(fileName, n, maxBytes);
    }
    throw FileSystemError::fromErrno(QStringLiteral("name"), folder.pathOf(fileName), EEXIST);
}

DirHandle openBelowResolved(const QString& path, qsizetype levels, bool create) {
    QStringList parts =
        QDir::cleanPath(QFileInfo(path).absoluteFilePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype keep = std::max<qsizetype>(0, parts.size() - levels);
    const QStringList below = parts.mid(keep);
    parts = parts.mid(0, keep);
    DirHandle folder = DirHandle::open(resolveExisting(QLatin1Char('/') + parts.join(QLatin1Char('/'))));
    for (const QString& level : below)
        folder = create ? folder.makeChild(level) : folder.child(level);
    return folder;
}

QString freeCopyPath(const QString& folder, const QString& fileName) {
    const DirHandle dir = DirHandle::open(QDir::cleanPath(folder));
    return dir.pathOf(freeCopyName(dir, fileName).name);
}

void moveNoReplace(const QString& from, const QString& to) {
    const int e = renameNoReplace(from, to);
    if (e == 0)
        return;
    if (e != EXDEV)
        throw FileSystemError::fromErrno(QStringLiteral("move"), from, e);
    // Another file system: QFile::copy never replaces its target.
    if (isOccupied(to))
        throw FileSystemError::fromErrno(QStringLiteral("move"), to, EEXIST);
    if (!isRegularFile(from))
        throw FileSystemError::fromErrno(QStringLiteral("move"), from, EXDEV);
    // Copied by hand, so that a failure reports the system's reason rather than Qt's summary.
    const DirHandle target = DirHandle::open(QFileInfo(to).absolutePath());
    const DirHandle origin = DirHandle::open(QFileInfo(from).absolutePath());
    const QString name = QFileInfo(from).fileName();
    const QString copy = QFileInfo(to).fileName();
    const int source = origin.openFile(name);
    try {
        // On disk before the original goes: otherwise a power cut could leave an empty copy and no original.
        target.copyFrom(source, copy, DirHandle::Sync::yes);
    } catch (...) {
        ::close(source);
        throw;
    }
    ::close(source);
    try {
        origin.remove(name);
    } catch (const FileSystemError&) {
        try {
            target.remove(copy);
        } catch (const FileSystemError&) {
            // The error that ended the move is the one to tell.
        }
        throw;
    }
}

QString pathExtension(const QString& fileName) {
    const qsizetype dot = extensionDot(fileName);
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QString deletingPathExtension(const QString& fileName) {
    const qsizetype dot = extensionDot(fileName);
    return dot < 0 ? fileName : fileName.left(dot);
}

QStringList visibleNames(const QString& folder) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        throw FileSystemError::fromErrno(QStringLiteral("list"), folder, errno);
    QStringList names;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            const int e = errno;
            ::closedir(dir);
            if (e != 0)
                throw FileSystemError::fromErrno(QStringLiteral("list"), folder, e);
            return names;
        }
        if (entry->d_name[0] == '.')
            continue;
        names.append(QFile::decodeName(entry->d_name));
    }
}

bool isPhotoFileName(const QString& fileName) {
    static const QMimeDatabase db;
    const QString type = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    return type.startsWith(QLatin1String("image/")) && type != QLatin1String("image/svg+xml") &&
           type != QLatin1String("image/svg+xml-compressed");
}

} // namespace fsx
