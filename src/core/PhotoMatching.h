#pragma once

#include "core/ChatAttachment.h"
#include "core/ChatTranscript.h"
#include "core/PhotoDownloadOrder.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A time to the minute, as one number YYYYMMDDhhmm (2024-03-05 15:07 is 202403051507), with the second when
// the source gave one. Photo messages and photo file names are compared by it.
struct PhotoTime {
    qint64 minute = 0;
    std::optional<int> second;

    bool operator==(const PhotoTime&) const = default;

    // The numbers in `text`, in order: runs of number characters that read as decimal integers.
    static QList<qint64> numbers(const QString& text);
    // Year, month, day, hour, minute and optionally second. `twelveHour` is searched for the morning and
    // afternoon words ("오전", "오후", "AM", "PM", upper case); without them the hour is on a 24-hour clock.
    static std::optional<PhotoTime> make(const QList<qint64>& parts, const QString& twelveHour);

    // A message's attachment time that can be read: "2024-3-5 오후 3:07", "2024-01-05 15:04:09", "… 3:04 PM".
    static const QRegularExpression& messagePattern();
    // A photo file name without extension that carries its time: "KakaoTalk_Photo_2024-03-05-15-07-09-1".
    static const QRegularExpression& filePattern();
};

// Which downloaded files belong to which attachment message of a transcript, for the chat PDF export.
// Evidence in this order: the file name a message names, the drawer's download order between photos
// already placed, and (on request) the time in a photo's file name. Nothing here touches the disk.
namespace PhotoMatching {

// One attachment message taking part in matching.
struct Reference {
    int index = 0; // the message's position in transcript.entries
    ChatAttachment attachment;
    std::optional<PhotoTime> time; // set only when time matching is on and the message time reads
};

// Reference index to the files that belong to it (one for a file message, one or more for photos).
using MatchTable = QHash<int, QStringList>;
// Candidate files by file-name key (NFC, lower case), each group in candidate order.
using NameIndex = QHash<QString, QStringList>;

struct Outcome {
    QHash<int, QStringList> photos; // entry index to its photo files
    QHash<int, QString> fileLinks;  // entry index to its one file
    QStringList unmatchedPhotos;    // photo files that no message took, in candidate order
    int unmatchedCount = 0;         // attachment messages that took part and got no file
};

NameIndex nameIndex(const QStringList& candidates);

// The attachment messages that take part, in entry order.
std::vector<Reference> references(const ChatTranscript& transcript, bool includePhotos, bool includeFiles,
                                  bool matchPhotoTimes);

// Links each message that names a file to the one candidate of that name.
void matchNamedFiles(const std::vector<Reference>& references, const NameIndex& byName, MatchTable& matches);

// Places unnamed photo messages between two placed photos using one recorded download run.
void matchOrderedPhotos(const PhotoDownloadOrder& order, const NameIndex& byName,
                        const std::vector<Reference>& references, MatchTable& matches);

// Matches unnamed photo messages to photo files whose names carry the same minute (and second).
void matchPhotos(const QStringList& files, const std::vector<Reference>& references, MatchTable& matches);

// The whole matching stage. `candidates` are the room's downloaded files in candidate order; `order` is
// the room's photo download order when it could be read.
Outcome match(const ChatTranscript& transcript, bool includePhotos, bool includeFiles, bool matchPhotoTimes,
              const QStringList& candidates, const std::optional<PhotoDownloadOrder>& order);

} // namespace PhotoMatching
