/*
 * Rejects a blank or relative stored path, cleans any other, and falls back to the downloads path
 * exactly as given.
 */
#include "platform/ExportFolder.h"

#include <QDir>

namespace exportFolder {

std::optional<QString> chosen(const QString& stored) {
    if (stored.trimmed().isEmpty() || !QDir::isAbsolutePath(stored))
        return std::nullopt;
    return QDir::cleanPath(stored);
}

QString resolve(const QString& stored, const QString& downloads) {
    return chosen(stored).value_or(downloads);
}

} // namespace exportFolder
