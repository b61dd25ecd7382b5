#include "platform/Preferences.h"

Preferences::Preferences(QObject* parent)
    : QObject(parent),
      store(std::make_unique<QSettings>(QStringLiteral("Quillary"), QStringLiteral("Quillary"))) {}

Preferences::Preferences(const QString& iniFile, QObject* parent)
    : QObject(parent), store(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

QVariant Preferences::value(const QString& key, const QVariant& fallback) const {
    return store->value(key, fallback);
}

void Preferences::setValue(const QString& key, const QVariant& value) {
    store->setValue(key, value);
    emit changed(key);
}

void Preferences::remove(const QString& key) {
    store->remove(key);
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
