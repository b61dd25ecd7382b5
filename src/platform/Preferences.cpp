/*
 * Puts a QObject in front of the one `SettingsFile` that the process shares per path. Calls go
 * straight to it, and a change is written within the call. `changed` comes only from the object
 * written through, whereas `storedChanged` is passed on by every object on the file.
 */
#include "platform/Preferences.h"

#include "platform/SettingsFile.h"

#include <QStandardPaths>

namespace {

const QString organization = QStringLiteral("Quillary");
const QString application = QStringLiteral("Quillary");

} // namespace

QString Preferences::standardFile() {
    // Where QSettings keeps the native settings of this organisation and application on this platform.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           organization + QLatin1Char('/') + application + QStringLiteral(".conf");
}

Preferences::Preferences(QObject* parent) : Preferences(standardFile(), parent) {}

Preferences::Preferences(const QString& iniFile, QObject* parent)
    : QObject(parent), shared(SettingsFile::of(iniFile)) {
    // Direct, so a new state is announced during the write, before `setValue` or `remove` emits
    // `changed`.
    connect(shared.get(), &SettingsFile::storedChanged, this, &Preferences::storedChanged,
            Qt::DirectConnection);
}

Preferences::~Preferences() = default;

Preferences::Stored Preferences::stored() const {
    return shared->stored();
}

QString Preferences::fileName() const {
    return shared->fileName();
}

QString Preferences::refusedPath() const {
    return shared->refusedPath();
}

QString Preferences::refusedReason() const {
    return shared->refusedReason();
}

QStringList Preferences::keys() const {
    return shared->keys();
}

QVariant Preferences::value(const QString& key, const QVariant& fallback) const {
    return shared->value(key).value_or(fallback);
}

void Preferences::setValue(const QString& key, const QVariant& value) {
    shared->setValue(key, value);
    // Sent even for an equal value or a failed write, with the key as given: "a//b" is kept as
    // "a/b" but announced unchanged.
    emit changed(key);
}

void Preferences::remove(const QString& key) {
    // Takes the keys below along: "a" also removes "a/b", and an empty key clears everything.
    shared->remove(key);
    emit changed(key);
}

bool Preferences::contains(const QString& key) const {
    return shared->value(key).has_value();
}

std::optional<QByteArray> Preferences::data(const QString& key) const {
    const QVariant v = value(key);
    // The type is compared because QVariant would convert a string to bytes; a missing key gives
    // an invalid variant, hence nothing.
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

std::optional<QString> Preferences::string(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

bool Preferences::sync() {
    return shared->sync();
}
