#pragma once

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// The user defaults: one QSettings behind the one object every view reads and writes through.
// QSettings notifies nobody, so writes through here emit `changed`.
//
// The settings file is read only when it is a regular file (links followed) of at most `maxFileBytes`.
// Anything else (a pipe, a device, a folder, a file too large or one that cannot be opened) would stall the
// start or fill memory: the object then starts with defaults, says so through `stored()`, and keeps this
// run's changes in a scratch file of its own, so that the stored file is neither read nor replaced.
//
// Settings are never waited on. Every change is written at once, after a look at what QSettings would open
// to write: its lock file "<file>.lock" (QLockFile waits for ever on a pipe, a folder or a device there,
// and for as long as a live process holds it) and the settings file itself. When a write would wait, the
// object stops writing for the rest of the run: it goes on from what it holds in a scratch file as above,
// and `stored()` turns to `writeRefused`. A write that is made but does not reach the file (a file where
// the settings folder should be, a folder or file the user cannot write, a full disk) stops the writing
// the same way, with the change it carried kept, and `stored()` turns to `writeFailed`.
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
        writeFailed,  // read, but a write during the run did not reach the file: no change since is written
    };

    // The application's own defaults: "Quillary/Quillary.conf" in the user's configuration folder.
    explicit Preferences(QObject* parent = nullptr);
    // Defaults kept in an INI file of the caller's choosing (tests).
    explicit Preferences(const QString& iniFile, QObject* parent = nullptr);

    // The application's settings file.
    static QString standardFile();

    // Anything but `read`: nothing the object is given is written to `fileName()`. Only `read` changes,
    // to `writeRefused` or `writeFailed`, and `storedChanged` says so.
    Stored stored() const { return found; }
    // The settings file the object stands for, whether or not it was read.
    QString fileName() const { return file; }
    // The entry that stopped the settings from being read or written: the settings file, the lock file or
    // its helper when a write was refused, or the entry up the file's path that kept a write from reaching
    // it. Empty while `stored()` is `read`.
    QString refusedPath() const { return refused; }

    // What the object holds, to look at; changes go through the functions below.
    const QSettings& settings() const { return *store; }

    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    bool contains(const QString& key) const;

    // The value only when it was stored as data / as a string.
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QString> string(const QString& key) const;

    // Writes what is pending and takes in what other objects on the file wrote. True when the settings
    // file holds this run's settings.
    bool sync();

signals:
    void changed(const QString& key);
    // `stored()` turned to `writeRefused` or `writeFailed`.
    void storedChanged();

private:
    // Looks before a write to the settings file; a write that would wait stops the writing for the run.
    void admitWrite();
    // Makes `change`, whose value takes at most `changeBytes` in the file, and writes it at once; a write
    // that fails, or that the file system has no room for, stops the writing for the run. No bytes (below
    // 0): nothing new to write, and no room looked for.
    void write(const std::function<void(QSettings&)>& change, qint64 changeBytes);
    // Goes on from the scratch file with what the object holds.
    void keepForTheRun();

    QString file;
    Stored found = Stored::read;
    QString refused;
    std::unique_ptr<QSettings> store;
};
