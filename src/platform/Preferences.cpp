#include "platform/Preferences.h"

#include "platform/Fsx.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const QString organization = QStringLiteral("Quillary");
const QString application = QStringLiteral("Quillary");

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

// Where this run keeps the settings of a file it could not read: one scratch file per such file, shared by
// every object of the process so that they stay in step as they do on the real file, and removed at exit.
QString scratchFile(const QString& file) {
    static QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    const QByteArray key = QCryptographicHash::hash(file.toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder.filePath(QString::fromLatin1(key) + QStringLiteral(".ini"));
}

// A lock file of QLockFile's making holds a process id, two names and an id, a line each; QLockFile reads
// what stands there line by line, so anything much larger is no lock of its.
constexpr qint64 maxLockBytes = 64 * 1024;

// The entry that would make a write to `file` now wait, or nothing. An entry that cannot be looked at is
// let through: QSettings then fails the write at once (a settings folder that cannot be made or entered).
QString blockingEntry(const QString& file) {
    struct stat st {};
    // QSettings reads the settings file again before it writes when another process changed it.
    if (::stat(QFile::encodeName(file).constData(), &st) == 0 &&
        (!S_ISREG(st.st_mode) || st.st_size > Preferences::maxFileBytes))
        return file;
    // The lock, and the lock QLockFile takes to remove a stale one, are looked at and never followed: a link
    // there was made by no QLockFile and may lead to a pipe or a device at any moment.
    const QString lock = file + QStringLiteral(".lock");
    bool locked = false;
    for (const QString& entry : {lock, lock + QStringLiteral(".rmlock")}) {
        if (::lstat(QFile::encodeName(entry).constData(), &st) != 0)
            continue;
        if (!S_ISREG(st.st_mode) || st.st_size > maxLockBytes)
            return entry;
        locked = locked || entry == lock;
    }
    if (!locked)
        return {};
    // A lock of a run that ended is taken over; one that a live process holds is waited for a while only.
    QLockFile probe(lock);
    if (probe.tryLock(Preferences::lockWaitMilliseconds)) {
        probe.unlock();
        return {};
    }
    return probe.error() == QLockFile::LockFailedError ? lock : QString();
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
// find it. QSettings opens the file to write it, then takes its lock and writes a new file beside it; a file
// not there yet is made after the folders down to it. So: the file when it cannot be written, else its
// folder when nothing can be made there; for a file not there, the nearest entry up its path, which is no
// folder, a folder that cannot be written, or (a full disk) the folder the write failed in.
QString entryInTheWay(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    if (exists(file))
        return !writable(file, W_OK) || writable(folder, W_OK | X_OK) ? file : folder;
    return nearestEntry(folder);
}

// Room beside the settings file for a write. QSettings writes a new copy of the file beside it and puts it
// in the file's place, and takes a copy it could not write whole (a full disk) for one written: the copy,
// cut short, replaces the file. So a write goes ahead only with room for a copy as large as the file with
// the change, and for the lock. A change writes each character or byte of its value in at most four;
// `roomForAChange` covers its key and anything else it may change. A file system that cannot be looked at
// is let through.
constexpr qint64 roomForAChange = 64 * 1024;

qint64 mostWritten(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        return 4 * qint64(value.toString().size());
    case QMetaType::QByteArray:
        return 4 * qint64(value.toByteArray().size());
    case QMetaType::QStringList: {
        qint64 n = 0;
        for (const QString& s : value.toStringList())
            n += 4 * (qint64(s.size()) + 1);
        return n;
    }
    default:
        return 0;
    }
}

bool roomToWrite(const QString& file, qint64 changeBytes) {
    const QByteArray at = QFile::encodeName(nearestEntry(file));
    struct statvfs fs {};
    if (::statvfs(at.constData(), &fs) != 0)
        return true;
    struct stat st {};
    const qint64 size = ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_size : 0;
    // Root may write into the blocks kept back from users.
    const qint64 room = qint64(::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) * qint64(fs.f_frsize);
    return room >= size + changeBytes + roomForAChange;
}

} // namespace

QString Preferences::standardFile() {
    // Where QSettings keeps the native settings of this organisation and application on this platform.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           organization + QLatin1Char('/') + application + QStringLiteral(".conf");
}

Preferences::Preferences(QObject* parent) : Preferences(standardFile(), parent) {}

Preferences::Preferences(const QString& iniFile, QObject* parent)
    : QObject(parent), file(iniFile), found(inspect(iniFile)) {
    store =
        std::make_unique<QSettings>(found == Stored::read ? file : scratchFile(file), QSettings::IniFormat);
    if (found != Stored::read) {
        refused = file;
        const char* why = found == Stored::notAFile   ? "it is no regular file"
                          : found == Stored::tooLarge ? "it is too large"
                                                      : "it cannot be read";
        qWarning("Settings file %s not read (%s): starting with defaults, kept for this run only",
                 qUtf8Printable(file), why);
    }
}

void Preferences::admitWrite() {
    if (found != Stored::read)
        return;
    const QString blocker = blockingEntry(file);
    if (blocker.isEmpty())
        return;
    keepForTheRun();
    found = Stored::writeRefused;
    refused = blocker;
    qWarning(
        "Settings file %s no longer written (%s would make a write wait): changes kept for this run only",
        qUtf8Printable(file), qUtf8Printable(blocker));
    emit storedChanged();
}

void Preferences::keepForTheRun() {
    auto kept = std::make_unique<QSettings>(scratchFile(file), QSettings::IniFormat);
    // Another object on the same file that stopped first may have written there since: that stands.
    if (kept->allKeys().isEmpty()) {
        const QStringList keys = store->allKeys();
        for (const QString& key : keys)
            kept->setValue(key, store->value(key));
        kept->sync();
    }
    // The file's QSettings goes without writing: it was synced after every change.
    store = std::move(kept);
}

// Written at once rather than when QSettings gets round to it: a write is looked at before it is made, and
// a QSettings that holds unwritten changes writes them, unlooked at, when it goes.
void Preferences::write(const std::function<void(QSettings&)>& change, qint64 changeBytes) {
    admitWrite();
    if (found != Stored::read) {
        change(*store);
        store->sync();
        return;
    }
    if (changeBytes < 0 || roomToWrite(file, changeBytes)) {
        change(*store);
        store->sync();
        // QSettings keeps the first error it meets and says nothing of it; a write that fails leaves the
        // file as it was.
        if (store->status() != QSettings::AccessError)
            return;
    }
    const QString blocker = entryInTheWay(file);
    keepForTheRun();
    // Made again on the scratch file, which holds what another object kept when it stopped first.
    change(*store);
    store->sync();
    found = Stored::writeFailed;
    refused = blocker;
    qWarning("Settings file %s could not be written (%s is in the way): changes kept for this run only",
             qUtf8Printable(file), qUtf8Printable(blocker));
    emit storedChanged();
}

// Nothing new to write, so no room is looked for: every change was written as it was made.
bool Preferences::sync() {
    write([](QSettings&) {}, -1);
    return found == Stored::read;
}

QVariant Preferences::value(const QString& key, const QVariant& fallback) const {
    return store->value(key, fallback);
}

void Preferences::setValue(const QString& key, const QVariant& value) {
    write([&](QSettings& settings) { settings.setValue(key, value); }, mostWritten(value));
    emit changed(key);
}

void Preferences::remove(const QString& key) {
    write([&](QSettings& settings) { settings.remove(key); }, 0);
    emit changed(key);
}

bool Preferences::contains(const QString& key) const {
    return store->contains(key);
}

std::optional<QByteArray> Preferences::data(const QString& key) const {
    const QVariant v = store->value(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

std::optional<QString> Preferences::string(const QString& key) const {
    const QVariant v = store->value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}
