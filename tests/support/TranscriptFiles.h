#pragma once

#include "platform/sim/Scenario.h"
#include "platform/sim/TranscriptWriter.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace fixtures {

// A room whose conversation `count` messages long is shared by `people` in turn.
inline sim::Room chatRoom(const QString& name, const QStringList& people, int count = 4) {
    sim::Room room;
    room.displayName = name;
    room.participants = people;
    for (int i = 0; i < count; ++i)
        room.messages.push_back({QDate(2024, 5, 1).addDays(i / 500), QStringLiteral("오후 3:04"),
                                 people[i % people.size()], QStringLiteral("메시지 %1 번째 줄입니다").arg(i),
                                 0});
    return room;
}

// Writes the room as the messenger saves it, under the saved-transcript name for `savedAt`; returns the path.
inline QString writeTranscript(const QString& folder, const sim::Room& room, const QDateTime& savedAt,
                               const QString& myName = QStringLiteral("김민수")) {
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(
        room.displayName + savedAt.toString(QStringLiteral("_yyyy-MM-dd_HHmmss")) + QStringLiteral(".txt"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(sim::TranscriptWriter::bytes(room, myName, savedAt, sim::TranscriptVariant::utf8));
    return path;
}

} // namespace fixtures
