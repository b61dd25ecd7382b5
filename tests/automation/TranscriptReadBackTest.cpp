// The simulated messenger's transcripts read back with the transcript reader.
#include "FamilyRoom.h"
#include "core/ChatTranscript.h"
#include "platform/sim/DemoAccount.h"
#include "platform/sim/TranscriptWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using sim::TranscriptVariant;

// What the messenger writes must read back with the transcript reader, in every layout and encoding.
TEST(TranscriptReadBackTest, EveryVariantReadsBackWithTheReader) {
    QTemporaryDir dir;
    const QDateTime savedAt(QDate(2024, 5, 3), QTime(9, 15, 2));
    for (TranscriptVariant v : {TranscriptVariant::utf8, TranscriptVariant::utf8bom,
                                TranscriptVariant::utf16le, TranscriptVariant::csv}) {
        SCOPED_TRACE(int(v));
        const QString path = dir.filePath(QStringLiteral("t%1.txt").arg(int(v)));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is assembled from the pieces chunks() returns, written one after another, so
        // cutting the bytes up may neither lose nor repeat any of them.
        for (const QByteArray& piece : sim::TranscriptWriter::chunks(
                 sim::TranscriptWriter::bytes(fixtures::familyRoom(), "김민수", savedAt, v), 3, v))
            f.write(piece);
        // The reader opens the file by path on its own, so buffered bytes have to reach it before
        // that.
        f.close();
        const ChatTranscript t = ChatTranscript::read(path, QStringLiteral("fallback"));
        EXPECT_EQ(t.messageCount, 3);
        EXPECT_EQ(t.participants, (QStringList{"김민수", "아빠", "엄마"}));
        std::vector<ChatTranscript::Message> messages;
        // Entries are variants. Collecting only the messages makes the indexes below count
        // messages and skip notices.
        for (const auto& e : t.entries)
            if (const auto* m = std::get_if<ChatTranscript::Message>(&e))
                messages.push_back(*m);
        // This stops the test on a wrong count, because the lines below index up to messages[2].
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(messages[0].text, QStringLiteral("안녕, \"우리\" 가족"));
        EXPECT_EQ(messages[1].text, QStringLiteral("첫 줄\n둘째 줄"));
        // The CSV case is checked by full timestamps with seconds, the other three layouts by
        // title, clock time and the notice at entries[1].
        if (v == TranscriptVariant::csv) {
            EXPECT_EQ(messages[0].attachmentTime, QStringLiteral("2024-05-01 15:04:09"));
            EXPECT_EQ(messages[2].attachmentTime, QStringLiteral("2024-05-02 00:05:59"));
        } else {
            EXPECT_EQ(t.title, QStringLiteral("가족"));
            EXPECT_EQ(messages[0].time, QStringLiteral("오후 3:04"));
            EXPECT_TRUE(std::holds_alternative<ChatTranscript::SystemNotice>(t.entries[1]));
        }
    }
}

TEST(TranscriptReadBackTest, EveryDemoConversationReadsBack) {
    QTemporaryDir dir;
    const sim::Scenario demo = sim::DemoAccount::generate();
    const QDateTime savedAt(QDate(2024, 5, 2), QTime(10, 0));
    for (const sim::Room& room : demo.rooms) {
        SCOPED_TRACE(room.displayName.toStdString());
        // The room's id keeps the files apart in the shared folder.
        const QString path = dir.filePath(QStringLiteral("room%1.txt").arg(room.id));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sim::TranscriptWriter::bytes(room, demo.myName, savedAt, TranscriptVariant::utf8));
        f.close();
        // Without a fallback title, the title checked next has to come from the transcript.
        const ChatTranscript t = ChatTranscript::read(path, std::nullopt);
        EXPECT_EQ(t.title, room.displayName);
        // The opening join (and a deleted message) are room events, not messages.
        int messages = 0;
        // The expected count uses the reader's own rule for notices, applied to the messages that
        // were written.
        for (const sim::Message& m : room.messages)
            messages += ChatTranscript::isSystemNotice(m.text, m.sender) ? 0 : 1;
        // Each demo room must hold at least one notice; otherwise the count below would pass even
        // if notices were counted as messages.
        EXPECT_LT(messages, int(room.messages.size()));
        EXPECT_EQ(t.messageCount, messages);
        EXPECT_TRUE(t.matchingParticipant(demo.myName).has_value());
    }
}
