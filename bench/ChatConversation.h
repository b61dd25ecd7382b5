#pragma once

// A long conversation as the messenger saves it, for benchmarks that need a real chat rather than one
// sentence repeated: six people who write at different rates, short answers, lines of several sentences,
// messages of several lines, emoji, links, days and room notices, photo and file messages. The same
// `seed` gives the same text.

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace bench {

struct Conversation {
    QString title;
    QString me;            // one of the senders
    QString source;        // the transcript file
    QStringList fileNames; // the names of the file messages, each sent once or more
};

namespace detail {

inline const QStringList& people() {
    static const QStringList list = {QStringLiteral("나"),     QStringLiteral("엄마"),
                                     QStringLiteral("아빠"),   QStringLiteral("민지"),
                                     QStringLiteral("김철수"), QStringLiteral("Jamie Park")};
    return list;
}

inline const QStringList& short_() {
    static const QStringList list = {
        QStringLiteral("응"),
        QStringLiteral("ㅋㅋㅋㅋ"),
        QStringLiteral("좋아요 👍"),
        QStringLiteral("알겠어"),
        QStringLiteral("오케이!"),
        QStringLiteral("헐 진짜?"),
        QStringLiteral("고마워 😊"),
        QStringLiteral("나중에 얘기해"),
        QStringLiteral("ㅇㅇ"),
        QStringLiteral("🎉🎉🎉"),
        QStringLiteral("ok"),
        QStringLiteral("곧 도착해요 🚗"),
        QStringLiteral("사랑해 ❤️"),
        QStringLiteral("잘 자~"),
        QStringLiteral("👨‍👩‍👧‍👦"),
    };
    return list;
}

inline const QStringList& sentences() {
    static const QStringList list = {
        QStringLiteral("이번 주말에 할머니 댁에 같이 가는 거 어때?"),
        QStringLiteral("아까 보낸 사진 봤어? 바다 색깔이 정말 예쁘더라."),
        QStringLiteral("회의가 길어져서 조금 늦을 것 같아요, 먼저 드세요."),
        QStringLiteral("내일 아침 8시에 출발하면 차가 덜 막힐 거야."),
        QStringLiteral("Did you book the table for Saturday? I can call them if not."),
        QStringLiteral("장 볼 때 우유랑 계란, 그리고 사과 좀 사다 줄래?"),
        QStringLiteral("오늘 날씨 너무 좋다 ☀️ 산책 갈 사람?"),
        QStringLiteral("병원 예약은 다음 주 화요일 오후 3시로 잡았어요."),
        QStringLiteral("그 영화 생각보다 재밌었어, 다음에 2편도 같이 보자 🍿"),
        QStringLiteral("택배가 경비실에 와 있대요, 올 때 찾아와 주세요."),
        QStringLiteral("여기 링크 참고해 https://example.com/trip/plan?day=2"),
        QStringLiteral("생일 선물 뭐가 좋을지 고민이야 🤔 아이디어 있으면 말해줘."),
    };
    return list;
}

inline QString weekday(const QDate& date) {
    static const char* names[] = {"월요일", "화요일", "수요일", "목요일", "금요일", "토요일", "일요일"};
    return QString::fromUtf8(names[date.dayOfWeek() - 1]);
}

inline QString clock(int minutes) {
    const int hour = minutes / 60 % 24;
    const int minute = minutes % 60;
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1 %2:%3")
        .arg(hour < 12 ? QStringLiteral("오전") : QStringLiteral("오후"))
        .arg(twelve)
        .arg(minute, 2, 10, QLatin1Char('0'));
}

} // namespace detail

// Writes about `messages` messages into `folder` as "<title>_2024-05-02_211000.txt", with the room's
// downloaded files in "Quillary/<title>/첨부", so that the export links the file messages to them.
inline Conversation writeConversation(const QString& folder, int messages, quint32 seed = 7) {
    using namespace detail;
    Conversation out;
    out.title = QStringLiteral("가족 단톡방");
    out.me = people().first();
    out.source = QDir(folder).filePath(out.title + QStringLiteral("_2024-05-02_211000.txt"));
    const QString attachments =
        QDir(folder).filePath(QStringLiteral("Quillary/") + out.title + QStringLiteral("/첨부"));
    QDir().mkpath(attachments);
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("자료 %1.pdf").arg(i + 1);
        out.fileNames << name;
        QFile file(QDir(attachments).filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write("%PDF-1.4\n%%EOF\n");
    }

    QRandomGenerator random(seed);
    // Some people write much more than others.
    const int weights[] = {30, 22, 10, 20, 12, 6};
    const auto sender = [&] {
        int pick = int(random.bounded(100));
        for (int i = 0; i < 6; ++i) {
            if (pick < weights[i])
                return people()[i];
            pick -= weights[i];
        }
        return people().last();
    };

    QString text = out.title + QStringLiteral(" 님과 카카오톡 대화\n저장한 날짜 : 2024-05-02 21:10:00\n\n");
    QDate day(2019, 1, 1);
    int minutes = 8 * 60;
    for (int i = 0; i < messages; ++i) {
        if (i == 0 || random.bounded(60) == 0) {
            if (i > 0)
                day = day.addDays(1 + int(random.bounded(3)));
            minutes = 7 * 60 + int(random.bounded(180));
            text += QStringLiteral("--------------- %1년 %2월 %3일 %4 ---------------\n")
                        .arg(day.year())
                        .arg(day.month())
                        .arg(day.day())
                        .arg(weekday(day));
            if (random.bounded(8) == 0)
                text += QStringLiteral("%1님이 %2님을 초대했습니다.\n").arg(people()[1], people()[4]);
        }
        minutes = std::min(minutes + int(random.bounded(4)), 23 * 60 + 59);
        const QString head = QStringLiteral("[%1] [%2] ").arg(sender(), clock(minutes));
        const int kind = int(random.bounded(100));
        QString body;
        if (kind < 40) {
            body = short_()[int(random.bounded(short_().size()))];
        } else if (kind < 75) {
            const int count = 1 + int(random.bounded(3));
            for (int s = 0; s < count; ++s)
                body += (s ? QStringLiteral(" ") : QString()) +
                        sentences()[int(random.bounded(sentences().size()))];
        } else if (kind < 92) {
            // Several lines, as a list or a pasted note.
            const int lines = 2 + int(random.bounded(6));
            for (int l = 0; l < lines; ++l)
                body += (l ? QStringLiteral("\n") : QString()) + QStringLiteral("%1. ").arg(l + 1) +
                        sentences()[int(random.bounded(sentences().size()))];
        } else if (kind < 96) {
            body = QStringLiteral("사진");
        } else {
            body = QStringLiteral("파일: ") + out.fileNames[int(random.bounded(out.fileNames.size()))];
        }
        text += head + body + QLatin1Char('\n');
    }
    QDir().mkpath(folder);
    QFile file(out.source);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return out;
}

} // namespace bench
