#include "platform/Preferences.h"

#include "platform/Fsx.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QStandardPaths>
#include <QTemporaryDir>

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
        const char* why = found == Stored::notAFile   ? "it is no regular file"
                          : found == Stored::tooLarge ? "it is too large"
                                                      : "it cannot be read";
        qWarning("Settings file %s not read (%s): starting with defaults, kept for this run only",
                 qUtf8Printable(file), why);
    }
}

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
