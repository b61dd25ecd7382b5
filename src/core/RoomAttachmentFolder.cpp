#include "core/RoomAttachmentFolder.h"

#include "core/PhotoDownloadOrder.h"
#include "platform/FileSystemError.h"
#include "platform/Fsx.h"
#include "platform/Text.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace RoomAttachmentFolder {

const QString photoPrefix = QStringLiteral("kakaotalk_photo_");
const QString videoPrefix = QStringLiteral("kakaotalk_video_");

namespace {

// The attachment folder lies this many levels below the export folder ("Quillary"/<room>/"첨부").
constexpr int levelsBelowExportFolder = 3;

QString fileKey(const QString& path) {
    return text::fileNameKey(QFileInfo(path).fileName());
}

// The attachment folder with the export folder's own path resolved, so that an export folder reached
// through a link is accepted while a link below it is not; nothing when a link lies below it.
std::optional<QString> safeDestination(const QString& at) {
    const QString dest = QDir::cleanPath(at);
    QStringList parts = dest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype keep = std::max<qsizetype>(0, parts.size() - levelsBelowExportFolder);
    const QStringList below = parts.mid(keep);
    parts = parts.mid(0, keep);
    const QString root = fsx::resolveExisting(QLatin1Char('/') + parts.join(QLatin1Char('/')));
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + below.join(QLatin1Char('/')));
    if (fsx::hasSymlinkBelow(root, target))
        return std::nullopt;
    return target;
}

} // namespace

std::optional<QSet<QString>> downloads(const os::Services& services) {
    const QFileInfo folder(services.downloads);
    if (services.downloads.isEmpty() || !folder.isDir() || !folder.isReadable())
        return std::nullopt;
    QDir dir(services.downloads);
    // QDir::System keeps dangling links in view so that they are seen, and left out, as links.
    const QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    QSet<QString> files;
    files.reserve(names.size());
    for (const QString& name : names) {
        const QString path = QDir::cleanPath(dir.absoluteFilePath(name));
        if (fsx::isRegularFile(path))
            files.insert(path);
    }
    return files;
}

Placement organize(const std::optional<QSet<QString>>& from, int count, bool media,
                   const QSet<QString>& names, const QString& at, const os::Services& services) {
    if (count <= 0 || !from)
        return {};
    const std::optional<QSet<QString>> now = downloads(services);
    if (!now)
        return {};

    QSet<QString> nameKeys;
    for (const QString& name : names)
        nameKeys.insert(text::fileNameKey(name));
    QStringList candidates;
    for (const QString& file : *now) {
        if (from->contains(file))
            continue;
        const QString key = fileKey(file);
        const bool belongs =
            media ? key.startsWith(photoPrefix) || key.startsWith(videoPrefix) : nameKeys.contains(key);
        if (belongs)
            candidates.append(file);
    }
    // Anything else new that looks like the batch makes the batch impossible to tell apart: move nothing.
    if (candidates.size() != count)
        return {};

    // Check, create, check again: creating follows links, so a link must not be followed even once.
    const std::optional<QString> checked = safeDestination(at);
    if (!checked)
        return {};
    const QString dest = *checked;
    if (!QDir().mkpath(dest) || safeDestination(at) != dest || !fsx::isRealDirectory(dest))
        return {};

    std::optional<QStringList> batchOrder =
        media ? PhotoDownloadOrder::selectionOrder(candidates) : std::nullopt;
    if (!batchOrder)
        std::sort(candidates.begin(), candidates.end(), text::codePointLess); // any order; keep it repeatable
    const QStringList& ordered = batchOrder ? *batchOrder : candidates;

    Placement placement;
    QStringList photos;
    for (const QString& file : ordered) {
        // The file may have changed since the snapshot; only a regular file is ours to move.
        if (!fsx::isRegularFile(file))
            continue;
        const QString target = fsx::freeCopyPath(dest, QFileInfo(file).fileName());
        try {
            fsx::moveNoReplace(file, target);
        } catch (const FileSystemError&) {
            continue; // left in Downloads; the count tells
        }
        ++placement.moved;
        if (batchOrder && fileKey(file).startsWith(photoPrefix))
            photos.append(QFileInfo(target).fileName());
    }
    if (batchOrder && placement.moved == count)
        placement.photoOrder = photos;
    return placement;
}

} // namespace RoomAttachmentFolder
