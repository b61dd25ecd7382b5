#pragma once

#include "platform/OsServices.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Moves the files of one drawer download batch from the Downloads folder into the room's "첨부" folder.
// The batch is told apart by comparing the Downloads folder before and after the download.
namespace RoomAttachmentFolder {

// The regular, visible, non-link files directly in the Downloads folder (cleaned paths), or nothing when
// the folder cannot be listed.
std::optional<QSet<QString>> downloads(const os::Services& services);

struct Placement {
    int moved = 0;
    // The moved photos' final names in batch order, when the batch's order is known and all of it moved.
    std::optional<QStringList> photoOrder;
};

// Moves the files that appeared since `from` and belong to the batch (media: the messenger's photo and
// video names; files: the tiles' `names`) into `at` under free names, but only when they are exactly
// `count` files. `at` is the room's attachment folder, export folder/"Quillary"/<room>/"첨부" (a relative
// path is taken from the working folder). The moves go through the folders opened when they were checked,
// so swapping one for a link afterwards sends nothing elsewhere. `beforeMoves` (a test seam) runs between
// the check and the moves.
Placement organize(const std::optional<QSet<QString>>& from, int count, bool media,
                   const QSet<QString>& names, const QString& at, const os::Services& services,
                   const std::function<void()>& beforeMoves = {});

extern const QString photoPrefix; // "kakaotalk_photo_", compared with file-name keys
extern const QString videoPrefix; // "kakaotalk_video_"

} // namespace RoomAttachmentFolder
