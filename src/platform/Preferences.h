#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class SettingsFile;

// The user defaults, as every view reads and writes them. QSettings notifies nobody, so writes through here
// emit `changed`.
//
// The settings file is read once, through QSettings, and only when it is a regular file (links followed) of
// at most `maxFileBytes`. Anything else (a pipe, a device, a folder, a file too large or one that cannot be
// opened) would stall the start or fill memory: the object then starts with defaults, says so through
// `stored()`, and keeps this run's changes in memory only, so that the stored file is neither read nor
// replaced.
//
// Every object on one file shares what the process holds of it, and every change writes the whole of that
// at once, in the form QSettings writes, into a new file that replaces the settings file only once it is on
// disk whole (`FileReplacement`): the file holds either what it held or everything set so far. A write that
// fails (a full disk, a quota, a folder or file the user cannot write, a file where the settings folder
// should be) leaves the file as it was and turns `stored()` to `writeFailed` until a later write reaches the
// file. Settings are never waited on. A write takes the lock "<file>.lock" that QSettings' writers take,
// after a look at it and at the lock QLockFile takes to remove a stale one (QLockFile waits for ever on a
// pipe, a folder or a device there), and waits a while only for a lock a live process holds; nor does it
// replace anything but a settings file it could read. When a write would wait or replace such a thing, the
// object stops writing for the rest of the run, and `stored()` turns to `writeRefused`.
class Preferences : public QObject {
    Q_OBJECT
public:
    // The largest settings file read. The largest thing kept in it is the list of registered rooms, which
    // QSettings stores escaped, a Hangul syllable in 12 bytes: 100,000 rooms of 50-syllable names with their
    // export times take 70 MB, twice that with the copy kept of a list that did not read. Reading that takes
    // seconds; a file past the bound would only fill memory.
    static constexpr qint64 maxFileBytes = 256 * 1024 * 1024;
    // How long a write waits for a lock that another process holds; QSettings itself would wait for ever.
    // A live process holds the lock only while it writes.
    static constexpr int lockWaitMilliseconds = 1000;

    // How the stored settings stand: read when the object was made and written as they change, or why not.
    enum class Stored {
        read,         // read from the settings file (or there was none yet), and every change written
        notAFile,     // not read: a folder, pipe, device or socket stands at its path
        tooLarge,     // not read: larger than `maxFileBytes`
        unreadable,   // not read: it could not be opened or read
        writeRefused, // read, but a write during the run would have waited: no change since is written
        writeFailed,  // read, but the last write did not reach the file, which holds what it held before
    };

    // The application's own defaults: "Quillary/Quillary.conf" in the user's configuration folder.
    explicit Preferences(QObject* parent = nullptr);
    // Defaults kept in an INI file of the caller's choosing (tests).
    explicit Preferences(const QString& iniFile, QObject* parent = nullptr);
    ~Preferences() override;

    // The application's settings file.
    static QString standardFile();

    // Anything but `read`: the settings file does not hold what the object holds. `read` turns to
    // `writeRefused` or `writeFailed`, `writeFailed` back to `read` when a write reaches the file again, and
    // `writeFailed` to `writeRefused`; `storedChanged` says so. The other states stay for the run.
    Stored stored() const;
    // The settings file the object stands for, whether or not it was read.
    QString fileName() const;
    // The entry that stopped the settings from being read or written: the settings file, the lock file or
    // its helper when a write was refused, or the entry up the file's path that kept the last write from
    // reaching it. Empty while `stored()` is `read`.
    QString refusedPath() const;
    // While `stored()` is `writeFailed`: the system's reason why the last write failed ("No space left on
    // device"), in the user's language. Empty otherwise.
    QString refusedReason() const;

    // Every key the object holds.
    QStringList keys() const;

    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    bool contains(const QString& key) const;

    // The value only when it was stored as data / as a string.
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QString> string(const QString& key) const;

    // Writes again when the last write failed. True when the settings file holds this run's settings.
    bool sync();

signals:
    void changed(const QString& key);
    // `stored()` changed, through this object or another on the same file.
    void storedChanged();

private:
    std::shared_ptr<SettingsFile> shared;
};
