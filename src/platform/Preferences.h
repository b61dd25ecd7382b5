#pragma once

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The user defaults: one QSettings behind the one object every view reads and writes through.
// QSettings notifies nobody, so writes through here emit `changed`.
//
// The settings file is read only when it is a regular file (links followed) of at most `maxFileBytes`.
// Anything else (a pipe, a device, a folder, a file too large or one that cannot be opened) would stall the
// start or fill memory: the object then starts with defaults, says so through `stored()`, and keeps this
// run's changes in a scratch file of its own, so that the stored file is neither read nor replaced.
class Preferences : public QObject {
    Q_OBJECT
public:
    // The largest settings file read. The largest thing kept in it is the list of registered rooms, which
    // for a thousand long Korean names stays under 1 MiB as stored; reading 8 MiB costs a few milliseconds.
    static constexpr qint64 maxFileBytes = 8 * 1024 * 1024;

    // How the stored settings were found when the object was made.
    enum class Stored {
        read,       // read from the settings file (or there was none yet)
        notAFile,   // a folder, pipe, device or socket stands at its path
        tooLarge,   // larger than `maxFileBytes`
        unreadable, // it could not be opened or read
    };

    // The application's own defaults: "Quillary/Quillary.conf" in the user's configuration folder.
    explicit Preferences(QObject* parent = nullptr);
    // Defaults kept in an INI file of the caller's choosing (tests).
    explicit Preferences(const QString& iniFile, QObject* parent = nullptr);

    // The application's settings file.
    static QString standardFile();

    // Anything but `read`: the stored settings were not read, the object holds defaults, and nothing it is
    // given is written to `fileName()`.
    Stored stored() const { return found; }
    // The settings file the object stands for, whether or not it was read.
    QString fileName() const { return file; }

    QSettings& settings() { return *store; }

    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    bool contains(const QString& key) const;

    // The value only when it was stored as data / as a string.
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QString> string(const QString& key) const;

signals:
    void changed(const QString& key);

private:
    QString file;
    Stored found = Stored::read;
    std::unique_ptr<QSettings> store;
};
