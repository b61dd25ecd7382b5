#include "core/RoomAttachmentFolder.h"

#include "core/PhotoDownloadOrder.h"
#include "platform/DirHandle.h"
#include "platform/FileSystemError.h"
#include "platform/Fsx.h"
#include "platform/Text.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace RoomAttachmentFolder {

const QString photoPrefix = QStringLiteral("kakaotalk_photo_");
const QString videoPrefix = QStringLiteral("kakaotalk_video_");

namespace {

// The attachment folder lies this many levels below the export folder ("Quillary"/<room>/"첨부").
constexpr int levelsBelowExportFolder = 3;

QString fileKey(const QString& path) {
    return text::fileNameKey(QFileInfo(path).fileName());
}

// The attachment folder, opened level by level below the export folder (whose own path is resolved, so an
// export folder reached through a link is accepted) and created where missing; nothing when a level below
// the export folder is a link or cannot be made.
std::optional<fsx::DirHandle> openDestination(const QString& at) {
    try {
        return fsx::openBelowResolved(at, levelsBelowExportFolder, true);
    } catch (const FileSystemError&) {
        return std::nullopt;
    }
}

// Moves `name` from `downloads` into `dest` under its free name; the name it got, or nothing.
std::optional<QString> moveOne(const fsx::DirHandle& downloads, const QString& name,
                               const fsx::DirHandle& dest) {
    try {
        // The file may have changed since the snapshot; only a regular file is ours to move.
        if (downloads.kind(name) != fsx::DirHandle::Kind::file)
            return std::nullopt;
        const QString target = fsx::freeCopyName(dest, name).name;
        try {
            downloads.moveTo(name, dest, target);
            return target;
        } catch (const FileSystemError& error) {
            if (error.errorCode() != EXDEV)
                throw;
        }
        // Another file system: copy, then remove the original, or undo the copy. The copy is on disk before
        // the original goes.
        const int source = downloads.openFile(name);
        try {
            dest.copyFrom(source, target, fsx::DirHandle::Sync::yes);
        } catch (...) {
            ::close(source);
            throw;
        }
        ::close(source);
        try {
            downloads.remove(name);
        } catch (const FileSystemError&) {
            dest.remove(target);
            throw;
        }
        return target;
    } catch (const FileSystemError&) {
        return std::nullopt; // left in Downloads; the count tells
    }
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
                   const QSet<QString>& names, const QString& at, const os::Services& services,
                   const std::function<void()>& beforeMoves) {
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

    std::optional<fsx::DirHandle> dest = openDestination(at);
    if (!dest)
        return {};
    std::optional<fsx::DirHandle> downloadsFolder;
    try {
        downloadsFolder.emplace(fsx::DirHandle::open(services.downloads));
    } catch (const FileSystemError&) {
        return {};
    }
    if (beforeMoves)
        beforeMoves();

    std::optional<QStringList> batchOrder =
        media ? PhotoDownloadOrder::selectionOrder(candidates) : std::nullopt;
    if (!batchOrder)
        std::sort(candidates.begin(), candidates.end(), text::codePointLess); // any order; keep it repeatable
    const QStringList& ordered = batchOrder ? *batchOrder : candidates;

    Placement placement;
    QStringList photos;
    for (const QString& file : ordered) {
        const std::optional<QString> target = moveOne(*downloadsFolder, QFileInfo(file).fileName(), *dest);
        if (!target)
            continue;
        ++placement.moved;
        if (batchOrder && fileKey(file).startsWith(photoPrefix))
            photos.append(*target);
    }
    if (batchOrder && placement.moved == count)
        placement.photoOrder = photos;
    return placement;
}

} // namespace RoomAttachmentFolder
