#pragma once

#include "platform/Preferences.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// One settings file as this process holds it, shared by every `Preferences` object on the file: its keys and
// values, read once through QSettings, and how they stand on disk. Each change writes the whole of what it
// holds in QSettings' own form (`iniForm`), replacing the file whole or not at all (`FileReplacement`), so
// that no object's write drops, undoes or half-writes another's keys.
class SettingsFile : public QObject {
    Q_OBJECT
public:
    using Stored = Preferences::Stored;

    // The one object of the process for the file at `path`, read when no other is alive.
    static std::shared_ptr<SettingsFile> of(const QString& path);

    QString fileName() const { return file; }
    Stored stored() const { return found; }
    QString refusedPath() const { return refused; }
    QString refusedReason() const;

    QStringList keys() const { return values.keys(); }
    // Keys as QSettings takes them: "/a//b" is "a/b".
    std::optional<QVariant> value(const QString& key) const;
    // Each writes what the object holds; a key that is empty once normalised changes nothing.
    void setValue(const QString& key, const QVariant& value);
    // The key and every key below it; an empty key removes all, as QSettings does.
    void remove(const QString& key);
    // Writes what the object holds when the file may not hold it; whether it now does.
    bool sync();

signals:
    // `stored()` changed: to a failure, or back to `read` when a write after failures reached the file.
    void storedChanged();

private:
    explicit SettingsFile(const QString& path);
    void write();
    void refuse(const QString& entry);
    void failed(const QString& entry, int errorCode);

    QString file;
    Stored found = Stored::read;
    QString refused;
    int refusedCode = 0;
    QMap<QString, QVariant> values;
};
