#include "platform/SettingsFile.h"

#include "platform/FileReplacement.h"
#include "platform/FileSystemError.h"
#include "platform/Fsx.h"
#include "platform/IniForm.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Preferences::Stored inspect(const QString& file) {
    using State = fsx::SmallFile::State;
    switch (fsx::readSmallFile(file, Preferences::maxFileBytes).state) {
    case State::read:
    case State::missing:
        return Preferences::Stored::read;
    case State::notAFile:
        return Preferences::Stored::notAFile;
    case State::tooLarge:
        return Preferences::Stored::tooLarge;
    case State::unreadable:
        break;
    }
    return Preferences::Stored::unreadable;
}

// What the file holds, as QSettings reads it. QSettings keeps the files it read, by name, and reads one
// again only when its size or time changed, which a rewrite within the same millisecond need not change:
// it reads through a link of a name it has never seen.
QMap<QString, QVariant> readThroughQSettings(const QString& file) {
    static QTemporaryDir links;
    static std::atomic<quint64> count{0};
    QString name = file;
    if (links.isValid()) {
        const QString link = links.filePath(QString::number(count++) + QStringLiteral(".conf"));
        if (QFile::link(QFileInfo(file).absoluteFilePath(), link))
            name = link;
    }
    QMap<QString, QVariant> values;
    {
        const QSettings settings(name, QSettings::IniFormat);
        const QStringList keys = settings.allKeys();
        for (const QString& key : keys) {
            // A key of a hand-made file that QSettings would not take as it stands is kept normalised.
            const QString normalized = iniForm::normalizedKey(key);
            if (!normalized.isEmpty() && !values.contains(normalized) && settings.contains(normalized))
                values.insert(normalized, settings.value(normalized));
        }
    }
    if (name != file)
        QFile::remove(name);
    return values;
}

// A lock file of QLockFile's making holds a process id, two names and an id, a line each; QLockFile reads
// what stands there line by line, so anything much larger is no lock of its.
constexpr qint64 maxLockBytes = 64 * 1024;

// The entry that a write to `file` must not go through, or nothing. The file itself when something other
// than a settings file we could read stands there now. The lock, and the lock QLockFile takes to remove a
// stale one, when they are anything but small regular files: QLockFile waits for ever on a pipe, a folder
// or a device there. They are looked at and never followed: a link there was made by no QLockFile and may
// lead to a pipe or a device at any moment.
QString blockingEntry(const QString& file) {
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) == 0 &&
        (!S_ISREG(st.st_mode) || st.st_size > Preferences::maxFileBytes))
        return file;
    const QString lock = file + QStringLiteral(".lock");
    for (const QString& entry : {lock, lock + QStringLiteral(".rmlock")}) {
        if (::lstat(QFile::encodeName(entry).constData(), &st) != 0)
            continue;
        if (!S_ISREG(st.st_mode) || st.st_size > maxLockBytes)
            return entry;
    }
    return {};
}

// A link to nowhere stands in the way as much as a file does.
bool exists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool writable(const QString& path, int mode) {
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}

// `path` when it is there, else the nearest entry up its path that is.
QString nearestEntry(const QString& path) {
    QString at = path;
    while (!exists(at)) {
        const QString up = QFileInfo(at).absolutePath();
        if (up == at)
            return path;
        at = up;
    }
    return at;
}

// The entry that kept a write from reaching `file`, looked for upward from the file so that the user can
// find it: the file when it cannot be written or its folder could be (a full disk, a quota), else its
// folder; for a file not there, the nearest entry up its path, which is no folder, a folder that cannot be
// written, or the folder the write failed in.
QString entryInTheWay(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    if (exists(file))
        return !writable(file, W_OK) || writable(folder, W_OK | X_OK) ? file : folder;
    return nearestEntry(folder);
}

QMutex registryMutex;
QHash<QString, std::weak_ptr<SettingsFile>>& registry() {
    static QHash<QString, std::weak_ptr<SettingsFile>> files;
    return files;
}

} // namespace

std::shared_ptr<SettingsFile> SettingsFile::of(const QString& path) {
    const QString key = QFileInfo(path).absoluteFilePath();
    QMutexLocker locker(&registryMutex);
    std::weak_ptr<SettingsFile>& slot = registry()[key];
    if (std::shared_ptr<SettingsFile> alive = slot.lock())
        return alive;
    // Taken out of the registry when the last object on the file goes, unless a new one took its place.
    std::shared_ptr<SettingsFile> made(new SettingsFile(path), [key](SettingsFile* file) {
        {
            QMutexLocker locker(&registryMutex);
            const auto it = registry().constFind(key);
            if (it != registry().cend() && it->expired())
                registry().erase(it);
        }
        delete file;
    });
    slot = made;
    return made;
}

SettingsFile::SettingsFile(const QString& path) : file(path), found(inspect(path)) {
    if (found == Stored::read) {
        values = readThroughQSettings(file);
        return;
    }
    refused = file;
    const char* why = found == Stored::notAFile   ? "it is no regular file"
                      : found == Stored::tooLarge ? "it is too large"
                                                  : "it cannot be read";
    qWarning("Settings file %s not read (%s): starting with defaults, kept for this run only",
             qUtf8Printable(file), why);
}

QString SettingsFile::refusedReason() const {
    return refusedCode ? FileSystemError::systemReason(refusedCode) : QString();
}

std::optional<QVariant> SettingsFile::value(const QString& key) const {
    const auto it = values.constFind(iniForm::normalizedKey(key));
    if (it == values.cend())
        return std::nullopt;
    return *it;
}

void SettingsFile::setValue(const QString& key, const QVariant& value) {
    const QString normalized = iniForm::normalizedKey(key);
    if (normalized.isEmpty())
        return;
    values.insert(normalized, value);
    write();
}

void SettingsFile::remove(const QString& key) {
    const QString normalized = iniForm::normalizedKey(key);
    if (normalized.isEmpty()) {
        values.clear();
    } else {
        const QString below = normalized + QLatin1Char('/');
        values.remove(normalized);
        for (auto it = values.lowerBound(below); it != values.end() && it.key().startsWith(below);)
            it = values.erase(it);
    }
    write();
}

bool SettingsFile::sync() {
    if (found == Stored::writeFailed)
        write();
    return found == Stored::read;
}

// The whole of what the object holds, every time: once the disk takes a write again, everything changed in
// the run is on it.
void SettingsFile::write() {
    if (found != Stored::read && found != Stored::writeFailed)
        return;
    const QString blocker = blockingEntry(file);
    if (!blocker.isEmpty()) {
        refuse(blocker);
        return;
    }
    FileReplacement next(file);
    if (!next.write(iniForm::file(values))) {
        failed(entryInTheWay(next.target()), next.error());
        return;
    }
    // Writers of QSettings take this lock to read, change and write the file; the new content goes in place
    // under it, so that none of them is between its read and its write. A lock of a run that ended is taken
    // over; one that a live process holds is waited for a while only.
    const QString lockName = file + QStringLiteral(".lock");
    QLockFile lock(lockName);
    if (!lock.tryLock(Preferences::lockWaitMilliseconds)) {
        const int lockCode = errno;
        if (lock.error() == QLockFile::LockFailedError)
            refuse(lockName);
        else
            failed(entryInTheWay(lockName), lockCode ? lockCode : EACCES);
        return;
    }
    const bool placed = next.commit();
    lock.unlock();
    if (!placed) {
        failed(entryInTheWay(next.target()), next.error());
        return;
    }
    if (found == Stored::writeFailed) {
        found = Stored::read;
        refused.clear();
        refusedCode = 0;
        qInfo("Settings file %s written again", qUtf8Printable(file));
        emit storedChanged();
    }
}

void SettingsFile::refuse(const QString& entry) {
    found = Stored::writeRefused;
    refused = entry;
    refusedCode = 0;
    qWarning(
        "Settings file %s no longer written (%s would make a write wait): changes kept for this run only",
        qUtf8Printable(file), qUtf8Printable(entry));
    emit storedChanged();
}

// The first failure of a spell is told; those after it only keep the entry and the reason up to date.
void SettingsFile::failed(const QString& entry, int errorCode) {
    const bool first = found != Stored::writeFailed;
    found = Stored::writeFailed;
    refused = entry;
    refusedCode = errorCode;
    if (!first)
        return;
    qWarning(
        "Settings file %s could not be written (%s: %s): kept in memory, written whole at the next change",
        qUtf8Printable(file), qUtf8Printable(entry), qUtf8Printable(refusedReason()));
    emit storedChanged();
}
