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
class Preferences : public QObject {
    Q_OBJECT
public:
    // The application's own defaults (organisation and application "Quillary", native format).
    explicit Preferences(QObject* parent = nullptr);
    // Defaults kept in an INI file of the caller's choosing (tests).
    explicit Preferences(const QString& iniFile, QObject* parent = nullptr);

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
    std::unique_ptr<QSettings> store;
};
