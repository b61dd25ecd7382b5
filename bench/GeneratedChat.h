#pragma once

// Chat rooms made up from a seed for the benchmarks: the same seed gives the same conversation. A room has a
// handful of regular senders and occasional ones, messages from a couple of letters ("ㅋㅋ") to paragraphs
// over several lines, emoji (also joined sequences and ones with a variation selector), links, photos and
// files, on days that follow one another with gaps.

#include "platform/sim/Scenario.h"
#include "platform/sim/TranscriptWriter.h"

#include <QDate>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace benchdata {

inline const QStringList& chatSenders() {
    static const QStringList names = {
        QStringLiteral("엄마"),    QStringLiteral("아빠"),      QStringLiteral("김민수"),
        QStringLiteral("민지"),    QStringLiteral("Alice Kim"), QStringLiteral("박지훈 (회사)"),
        QStringLiteral("할머니"),  QStringLiteral("수아🌸"),     QStringLiteral("user10"),
        QStringLiteral("이 영희"), QStringLiteral("Jo"),        QStringLiteral("최 선생님"),
    };
    return names;
}

inline QString chatText(QRandomGenerator& rng) {
    static const char* const words[] = {
        "안녕",
        "오늘",
        "회의는",
        "3시에",
        "해요",
        "ok",
        "사진",
        "보냈어요",
        "ㅋㅋㅋ",
        "내일",
        "봐요",
        "the",
        "meeting",
        "is",
        "moved",
        "확인했습니다",
        "감사합니다",
        "저녁",
        "뭐",
        "먹을까?",
        "주말에",
        "할머니",
        "댁에",
        "같이",
        "가자",
        "좋아요",
        "Café",
        "naïve",
        "정말",
        "고마워",
        "늦어요",
        "10분만",
        "기다려줘",
        "도착했어",
        "ㅠㅠ",
        "12,000원",
        "(확인)",
        "\"인용\"",
        "...",
        "!!",
        "😂",
        "👍",
        "❤️",
        "🎉",
        "👨‍👩‍👧‍👦",
        "🙏🏻",
        "🇰🇷",
        "☺️",
        "🍜",
        "📷",
        "😭😭",
        "✨",
        "🐶",
    };
    static const char* const shortOnes[] = {"ㅋㅋ", "ㅇㅇ", "넵", "👍", "ㅎㅎ", "ok", "😂😂😂", "?", "ㄱㄱ"};
    const int kind = rng.bounded(100);
    if (kind < 18)
        return QString::fromUtf8(shortOnes[rng.bounded(int(std::size(shortOnes)))]);
    if (kind < 21)
        return QStringLiteral("사진");
    if (kind < 22)
        return QStringLiteral("사진 %1장").arg(2 + rng.bounded(9));
    if (kind < 24)
        return QStringLiteral("파일: %1")
            .arg(rng.bounded(2) ? QStringLiteral("회의록 %1.pdf").arg(rng.bounded(40))
                                : QStringLiteral("IMG_%1.mov").arg(rng.bounded(9000)));
    if (kind < 26)
        return QStringLiteral("https://example.com/event/%1?ref=chat").arg(rng.bounded(100000));
    // One line of a few words, or a paragraph over several lines.
    const int lines = kind < 88 ? 1 : 2 + rng.bounded(kind < 97 ? 3 : 12);
    QStringList out;
    for (int l = 0; l < lines; ++l) {
        QStringList line;
        const int n = 1 + rng.bounded(lines > 1 ? 18 : 12);
        for (int i = 0; i < n; ++i)
            line.append(QString::fromUtf8(words[rng.bounded(int(std::size(words)))]));
        out.append(line.join(QLatin1Char(' ')));
    }
    return out.join(QLatin1Char('\n'));
}

// A room of `count` messages from 2023-01-02 on, with `people` regular senders (besides the user).
inline sim::Room chatRoom(const QString& name, int count, quint32 seed, int people = 5) {
    QRandomGenerator rng(seed);
    sim::Room room;
    room.displayName = name;
    const QStringList& all = chatSenders();
    for (int i = 0; i < std::min<int>(people, int(all.size())); ++i)
        room.participants.append(all[i]);
    QDate day(2023, 1, 2);
    int minute = 7 * 60 + rng.bounded(120);
    room.messages.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Bursts of quick replies, then quiet hours or days.
        const int pause = rng.bounded(100);
        minute += pause < 70 ? rng.bounded(2) : pause < 95 ? rng.bounded(90) : 600 + rng.bounded(2000);
        while (minute >= 24 * 60) {
            minute -= 24 * 60;
            day = day.addDays(1);
        }
        // Most lines come from a few people; now and then someone else speaks.
        const double r = rng.generateDouble();
        const int who = r < 0.9 ? int(std::pow(rng.generateDouble(), 1.6) * room.participants.size())
                                : rng.bounded(int(all.size()));
        room.messages.push_back({day, sim::TranscriptWriter::twelveHour(minute / 60, minute % 60), all[who],
                                 chatText(rng), rng.bounded(60)});
    }
    return room;
}

} // namespace benchdata
