/*
 * Turns an operation name, a path and an error code into one exception with two texts: a sentence
 * for the person and a line for debugging. The public constructor fills in a missing code or
 * reason and derives the attempt from the operation, then the private one composes both texts for
 * the base class. `about` goes straight to the private one, so the debugging line comes out the
 * same.
 */
#include "platform/FileSystemError.h"

#include <QDir>

#include <cerrno>
#include <cstring>

namespace {

using Attempt = FileSystemError::Attempt;

// Names the file by its name and its folder's: a whole path says little more to a person and runs long.
QString named(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    const QString name = clean.mid(slash + 1);
    const QString parent = slash > 0 ? clean.left(slash) : QString();
    const QString folder = parent.mid(parent.lastIndexOf(QLatin1Char('/')) + 1);
    // "/room/a.pdf" gives folder "room" and name "a.pdf". "/a.pdf" has no folder to name and shows
    // "a.pdf" alone; "/" has no name either, so the cleaned path itself is shown.
    if (folder.isEmpty() || name.isEmpty())
        return FileSystemError::fileAlone.arg(name.isEmpty() ? clean : name);
    // Both values go into one arg call, so a folder called "%2" is not itself filled in.
    return FileSystemError::fileInFolder.arg(folder, name);
}

const QString& sentence(Attempt attempt) {
    switch (attempt) {
    case Attempt::read:
        return FileSystemError::readText;
    case Attempt::save:
        return FileSystemError::saveText;
    case Attempt::openFolder:
        return FileSystemError::openFolderText;
    case Attempt::createFolder:
        return FileSystemError::createFolderText;
    case Attempt::move:
        return FileSystemError::moveText;
    case Attempt::remove:
        return FileSystemError::removeText;
    case Attempt::reach:
        // Leaves the switch for the text below, as would a value that has no case here.
        break;
    }
    return FileSystemError::reachText;
}

QString told(const QString& file, Attempt attempt, const QString& reason) {
    return FileSystemError::sentenceWithReason.arg(sentence(attempt).arg(named(file)), reason);
}

QString account(const QString& reason, const QString& path, const QString& operation) {
    return QStringLiteral("%1: %2 (%3)").arg(reason, path, operation);
}

} // namespace

// Code 0 becomes EIO before the reason is looked up, so the text and the stored code agree.
// `operation` and `path` are copied because each is used twice in the call.
FileSystemError::FileSystemError(QString operation, QString path, int errorCode, QString reason)
    : FileSystemError(operation, path, errorCode ? errorCode : EIO,
                      reason.isEmpty() ? systemReason(errorCode ? errorCode : EIO) : std::move(reason), path,
                      attemptOf(operation)) {}

// The base class is initialised before the members, so both texts are built before the parameters
// are moved from.
FileSystemError::FileSystemError(QString operation, QString path, int errorCode, QString reason,
                                 QString shownFile, Attempt attempt)
    : QuillaryError(told(shownFile, attempt, reason), account(reason, path, operation).toUtf8()),
      op(std::move(operation)), filePath(std::move(path)), code(errorCode), why(std::move(reason)),
      shown(std::move(shownFile)), act(attempt) {}

QString FileSystemError::systemReason(int errorCode) {
    // strerror_r, as errors are described on worker threads too (the GNU form returns the text).
    char buffer[256];
    // The returned pointer is read, not `buffer`, which the GNU form may leave unfilled.
    return QString::fromLocal8Bit(::strerror_r(errorCode, buffer, sizeof buffer));
}

FileSystemError FileSystemError::fromErrno(const QString& operation, const QString& path, int errorCode) {
    return FileSystemError(operation, path, errorCode);
}

FileSystemError::Attempt FileSystemError::attemptOf(const QString& operation) {
    static const std::pair<QLatin1String, Attempt> attempts[] = {
        {QLatin1String("read"), Attempt::read},       {QLatin1String("open"), Attempt::read},
        {QLatin1String("write"), Attempt::save},      {QLatin1String("copy"), Attempt::save},
        {QLatin1String("name"), Attempt::save},       {QLatin1String("open folder"), Attempt::openFolder},
        {QLatin1String("list"), Attempt::openFolder}, {QLatin1String("create folder"), Attempt::createFolder},
        {QLatin1String("move"), Attempt::move},       {QLatin1String("remove"), Attempt::remove},
    };
    // Whole names are compared, so "open" does not catch "open folder".
    for (const auto& [name, attempt] : attempts)
        if (operation == name)
            return attempt;
    return Attempt::reach; // looking one up, its status, a lock
}

FileSystemError FileSystemError::about(const QString& file, Attempt attempt) const {
    return FileSystemError(op, filePath, code, why, file, attempt);
}
