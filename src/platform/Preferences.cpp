#include "platform/Preferences.h"

#include "platform/Fsx.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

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
    auto kept = std::make_unique<QSettings>(scratchFile(file), QSettings::IniFormat);
    // Another object on the same file that stopped first may have written there since: that stands.
    if (kept->allKeys().isEmpty()) {
        const QStringList keys = store->allKeys();
        for (const QString& key : keys)
            kept->setValue(key, store->value(key));
        kept->sync();
    }
    // Every change was written as it was made, so the file's QSettings goes without writing.
    store = std::move(kept);
    found = Stored::writeRefused;
    refused = blocker;
    qWarning("Settings file %s no longer written (%s would make a write wait): changes kept for this run only",
             qUtf8Printable(file), qUtf8Printable(blocker));
    emit storedChanged();
}

// Written at once rather than when QSettings gets round to it: a write is looked at before it is made, and
// a QSettings that holds unwritten changes writes them, unlooked at, when it goes.
void Preferences::writeThrough() {
    store->sync();
}

bool Preferences::sync() {
    admitWrite();
    store->sync();
    return found == Stored::read && store->status() != QSettings::AccessError;
}

QVariant Preferences::value(const QString& key, const QVariant& fallback) const {
    return store->value(key, fallback);
}

void Preferences::setValue(const QString& key, const QVariant& value) {
    admitWrite();
    store->setValue(key, value);
    writeThrough();
    emit changed(key);
}

void Preferences::remove(const QString& key) {
    admitWrite();
    store->remove(key);
    writeThrough();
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
