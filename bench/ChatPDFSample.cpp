// Makes the sample chat PDF that the README shows: writes a small conversation in the messenger's TXT
// layout and a room folder with downloaded photos and a file into <output>, then runs the whole export
// (reading, matching, rendering, placing) on it and prints the PDF's path.
//
//   chat_pdf_sample <output folder>
#include "core/ChatExport.h"
#include "core/ChatTranscript.h"
#include "core/TranscriptFilename.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTextStream>

#include <cstdio>

namespace {

// Builds its input from scratch, then feeds it to the real reader and exporter. `main` empties the
// output folder, recreates the room's attachments folder, and writes the transcript, two painted
// photos and a stub PDF there. The conversation and the attachment names depend on each other, so
// a change to one needs the same change in the other. Exit code 2 means a missing argument, 1 a
// failed write or export.
const QString title = QStringLiteral("가족 여행 준비");

// Lines without a `[name] [time]` head continue the message above them, so the sample also covers
// multi-line messages. The two photo messages carry no file name, unlike the PDF message.
const char* conversation = R"(가족 여행 준비 님과 카카오톡 대화
저장한 날짜 : 2024-05-02 21:10:00

--------------- 2024년 5월 1일 수요일 ---------------
엄마님이 아빠님을 초대했습니다.
[엄마] [오후 7:02] 다들 이번 주말 여행 준비는 잘 되고 있니?
[아빠] [오후 7:03] 사진
[나] [오후 7:04] 바다 색깔 너무 예뻐요 🏖
지난번에 갔던 곳보다 훨씬 넓네요
[나] [오후 7:04] 파일: 여행 일정표.pdf
[아빠] [오후 7:05] 차는 아빠가 준비할게. 출발은 아침 8시 어때?
[엄마] [오후 7:06] 좋아요 👍
--------------- 2024년 5월 2일 목요일 ---------------
[엄마] [오전 9:15] 준비물: 선크림, 모자, 수영복, 충전기
빠진 거 있으면 말해줘
[나] [오전 9:16] 사진
)";

QImage seaPhoto() {
    // A new QImage holds uninitialised pixels; the three bands (0 to 700, 700 to 1000, 1000 to
    // 1200) together cover the full height.
    QImage image(1600, 1200, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 700);
    sky.setColorAt(0, QColor(0x6f, 0xb7, 0xe8));
    sky.setColorAt(1, QColor(0xd9, 0xee, 0xf8));
    p.fillRect(0, 0, 1600, 700, sky);
    QLinearGradient sea(0, 700, 0, 1000);
    sea.setColorAt(0, QColor(0x1f, 0x8f, 0xb5));
    sea.setColorAt(1, QColor(0x3f, 0xc1, 0xc9));
    p.fillRect(0, 700, 1600, 300, sea);
    p.fillRect(0, 1000, 1600, 200, QColor(0xf1, 0xdc, 0xb0));
    QRadialGradient sun(1200, 260, 120);
    sun.setColorAt(0, QColor(0xff, 0xf4, 0xc2));
    // Same colour with zero alpha, so the sun fades into the sky at radius 120, just where the
    // ellipse ends.
    sun.setColorAt(1, QColor(0xff, 0xf4, 0xc2, 0));
    p.setBrush(sun);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(1200, 260), 120, 120);
    return image;
}

QImage packingPhoto() {
    QImage image(900, 1200, QImage::Format_RGB32);
    image.fill(QColor(0xf4, 0xea, 0xdc));
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe0, 0x7a, 0x5f));
    p.drawRoundedRect(150, 300, 600, 700, 60, 60);
    p.setBrush(QColor(0x3d, 0x40, 0x5b));
    p.drawRoundedRect(330, 200, 240, 140, 40, 40);
    p.setBrush(QColor(0x81, 0xb2, 0x9a));
    p.drawEllipse(260, 480, 180, 180);
    p.setBrush(QColor(0xf2, 0xcc, 0x8f));
    p.drawEllipse(470, 640, 160, 160);
    return image;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write counts as failure too. The parent folder must already exist, as QFile doesn't
    // create it.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Checked after Qt has removed the options it knows from `argc`: `-platform offscreen out`
    // leaves 2.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    // Deletes everything the folder held, so name one that can be lost.
    QDir(out).removeRecursively();
    const QString attachments = out + QLatin1Char('/') + ChatExport::rootFolderName + QLatin1Char('/') +
                                TranscriptFilename::safeTitle(title) + QLatin1Char('/') +
                                ChatExport::attachmentsFolderName;
    // Also recreates `out` itself, which the transcript write needs.
    QDir().mkpath(attachments);
    const QString source = out + QStringLiteral("/가족 여행 준비_2024-05-02_211000.txt");
    // Photo names carry their message's time: 오후 7:03 on 1 May becomes 2024-05-01-19-03-00. The
    // first failure skips the remaining writes.
    if (!writeFile(source, QByteArray(conversation)) ||
        !seaPhoto().save(attachments + QStringLiteral("/KakaoTalk_Photo_2024-05-01-19-03-00.jpeg"), "JPEG",
                         90) ||
        !packingPhoto().save(attachments + QStringLiteral("/KakaoTalk_Photo_2024-05-02-09-16-00.jpeg"),
                             "JPEG", 90) ||
        !writeFile(attachments + QStringLiteral("/여행 일정표.pdf"), QByteArray("%PDF-1.4\n%%EOF\n"))) {
        std::fprintf(stderr, "cannot write the sample into %s\n", qPrintable(out));
        return 1;
    }
    try {
        const ChatTranscript transcript = ChatTranscript::read(source, std::nullopt);
        ChatExport::Options options;
        options.matchPhotoTimes = true;
        const ChatExport::Result result =
            ChatExport::save(transcript, QStringLiteral("나"), source, out, options);
        QTextStream(stdout) << result.pdf << Qt::endl;
        return 0;
    } catch (const QException& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
