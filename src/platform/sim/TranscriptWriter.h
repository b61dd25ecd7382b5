#pragma once

#include "platform/sim/Scenario.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

namespace sim {

// What the messenger writes when it saves a room's conversation as a text file.
struct TranscriptWriter {
    // The whole file: the plain layout (title line, save date, day dividers, "[name] [time] text") or the
    // comma-separated one, in the variant's encoding. `savedAt` is the local time of the save.
    static QByteArray bytes(const Room& room, const QString& myName, const QDateTime& savedAt,
                            TranscriptVariant variant);
    // The bytes cut into `count` pieces (at least one), never inside a UTF-16 unit.
    static QList<QByteArray> chunks(const QByteArray& bytes, int count, TranscriptVariant variant);
    // "오후 3:04" (with `seconds`) as "15:04:09".
    static QString twentyFourHour(const QString& time, int seconds);
    // A message time as the messenger shows it: 15:04 as "오후 3:04".
    static QString twelveHour(int hour, int minute);
};

} // namespace sim
