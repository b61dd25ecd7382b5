/*
 * Builds a made-up chat account from fixed plans and keeps it in a folder as one JSON file, with
 * the bytes of its photos, videos and files cached beside it. Loading reads the stored account
 * back, or generates and stores a new one when that fails. The Scenario it returns carries two
 * callbacks: one writes the whole account again after a change, the other makes an item's bytes on
 * first request and reads them from the cache later. Items are known by room id, kind and position
 * in the room's list, so those positions have to stay stable once an account is stored.
 */
#include "platform/sim/DemoAccount.h"

#include "platform/FileReplacement.h"
#include "platform/FileSystemError.h"
#include "platform/Fsx.h"
#include "platform/sim/TranscriptWriter.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>

#include <algorithm>

namespace sim {

namespace {

// The account and its cached items are replaced whole or left as they were: a copy cut short by a full disk
// would read as another account, or give other bytes for an item.
void replaceWhole(const QString& path, const QByteArray& bytes) {
    // The commit is tried only after a complete write. A failure is logged and not returned:
    // callers go on with what they hold in memory.
    FileReplacement out(path);
    if (!out.write(bytes) || !out.commit())
        qWarning("Demo account file %s not written (%s)", qUtf8Printable(path),
                 qUtf8Printable(FileSystemError::systemReason(out.error())));
}

const QString myName = QStringLiteral("김민수");
// These section names are stored as the month of drawer items, and a photo has its month drawn on
// it.
const QString maySection = QStringLiteral("2024년 5월");
const QString aprilSection = QStringLiteral("2024년 4월");
const QString marchSection = QStringLiteral("2024년 3월");
const QString joined = QStringLiteral("%1님이 들어왔습니다.");
const QString deletedMessage = QStringLiteral("메시지가 삭제되었습니다.");
const QString photoMessage = QStringLiteral("사진");
const QString photosMessage = QStringLiteral("사진 %1장");
const QString videoMessage = QStringLiteral("동영상");
const QString fileMessage = QStringLiteral("파일: %1");
const QString photoFont = QStringLiteral("Noto Sans CJK KR");
// Upper limit for the filler bytes of videos and files, whatever size the drawer shows for them.
constexpr int maxFileBytes = 64 * 1024;

// A small deterministic generator, so the same account comes out every time.
struct Random {
    // Unsigned, so the multiplications below wrap modulo 2^64 by definition and give the same
    // sequence on each platform.
    quint64 state;
    explicit Random(quint64 seed) : state(seed * 6364136223846793005ull + 1442695040888963407ull) {}
    quint32 next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Takes the upper 31 bits: the low bits of a generator of this kind repeat after very
        // short periods.
        return quint32(state >> 33);
    }
    // A value from 0 to n - 1. For n of 0 or less it gives 0 without drawing, so the sequence does
    // not move on.
    int below(int n) { return n <= 0 ? 0 : int(next() % quint32(n)); }
};

// The number of entries is written out as 20 where these are picked, and likewise 5 and 6 for the
// two lists below; a change in length has to be made there too.
const char* const phrases[] = {
    "안녕하세요",
    "오늘 저녁 어때요?",
    "좋아요!",
    "내일 몇 시에 만날까요?",
    "방금 도착했어요",
    "사진 잘 받았어요",
    "ㅋㅋㅋ 진짜요?",
    "고마워요",
    "조금 늦을 것 같아요",
    "주말에 시간 돼요?",
    "그럼 그때 봐요",
    "확인했습니다",
    "회의는 3시로 옮겼어요",
    "자료 공유드립니다",
    "네 알겠습니다",
    "점심 뭐 먹을까요?",
    "비 온대요, 우산 챙기세요",
    "다음 주에 다시 얘기해요",
    "수고 많으셨어요",
    "생일 축하해요!",
};
const char* const englishPhrases[] = {
    "Has everyone finished chapter 3?", "I loved the ending.", "Let's meet on Friday.",
    "Can we pick the next book?",       "See you all soon!",
};
// Some of these are more than one code point (a variation selector, a skin tone), hence strings
// and not single characters.
const char* const emojis[] = {"😀", "👍", "🎉", "❤️", "😂", "👍🏽"};

// The recipe for one room; makeRoom turns it into messages and drawer items. It needs at least one
// entry in `others` and at least one day, since makeRoom takes the first of the others and divides
// by the days.
struct RoomPlan {
    int id;
    const char* name;
    QStringList folders;
    bool quiet;
    QStringList others;
    int messages;
    int days;
    // expiredPhoto is an index into the finished media list, where videos come first, and -1 means
    // none. In room 1, with 2 videos, index 3 is the second May photo.
    int mayPhotos, aprilPhotos, marchPhotos, expiredPhoto, videos;
    QList<FileItem> files;
    bool truncation;
    bool english;
    bool longMessage;
};

// The rooms in order of recency, filled in by field position. Ids have to be positive, because
// fromJson refuses a stored room without such an id. Rooms 1 and 4 share a name, so only the id
// tells them apart. An edit here shows only once a new account is generated; a stored one is read
// back as it was.
QList<RoomPlan> plans() {
    const auto file = [](const char* name, const char* size, bool expired, const QString& month) {
        return FileItem{QString::fromUtf8(name), QString::fromUtf8(size), expired, false, month, {}};
    };
    return {
        {1,
         "가족",
         {},
         false,
         {"엄마", "아빠", "김수민"},
         320,
         12,
         8,
         6,
         0,
         3,
         2,
         {file("가족여행 일정.pdf", "1.2 MB", false, maySection),
          file("보험 서류.hwp", "350 KB", true, aprilSection)},
         false,
         false,
         false},
        {2,
         "친구들",
         {"친구"},
         false,
         {"이서연", "박준호"},
         180,
         9,
         5,
         4,
         0,
         -1,
         1,
         {file("사진 모음.zip", "24.5 MB", false, maySection)},
         false,
         false,
         false},
        {3,
         "회사 동기",
         {"업무"},
         false,
         {"최유진", "정하늘"},
         120,
         8,
         2,
         0,
         0,
         -1,
         0,
         {file("회의록.pdf", "84 KB", false, maySection), file("예산.xlsx", "23 KB", false, maySection)},
         false,
         false,
         false},
        {4, "가족", {}, false, {"할머니", "삼촌"}, 60, 5, 3, 0, 0, -1, 0, {}, false, false, false},
        {5,
         "2024 봄 제주 여행 준비방 (3박 4일 일정 공유)",
         {"친구", "동호회"},
         false,
         {"이서연", "한지우"},
         90,
         6,
         6,
         0,
         0,
         -1,
         0,
         {file("제주 일정표.pdf", "310 KB", false, aprilSection)},
         true,
         false,
         false},
        {6,
         "프로젝트 알파",
         {"업무"},
         false,
         {"오지현", "윤태오", "강도윤"},
         1500,
         30,
         0,
         40,
         6,
         -1,
         0,
         {file("설계 문서 v2.pdf", "2.4 MB", false, aprilSection),
          file("일정.xlsx", "45 KB", false, aprilSection), file("memo.txt", "2 KB", false, marchSection)},
         false,
         false,
         true},
        {7,
         "Book Club",
         {"동호회"},
         false,
         {"Emma", "이서연"},
         40,
         4,
         0,
         0,
         0,
         -1,
         0,
         {file("reading-list.txt", "1 KB", false, maySection)},
         false,
         true,
         false},
        {8, "알림 봇", {}, true, {"알림 봇"}, 30, 10, 0, 0, 0, -1, 0, {}, false, false, false},
        {9, "동네 모임", {"동호회"}, true, {"송미경"}, 50, 5, 4, 0, 0, -1, 0, {}, false, false, false},
    };
}

// Fills a room from its plan in two passes: first the drawer items, then a message history that
// mentions them. The random draws happen in a fixed order, so adding, removing or moving one
// changes the messages after it in that room.
Room makeRoom(const RoomPlan& plan, int recency) {
    Room room;
    room.id = plan.id;
    room.displayName = QString::fromUtf8(plan.name);
    room.folders = plan.folders;
    room.quiet = plan.quiet;
    room.recency = recency;
    room.displayTruncation = plan.truncation;
    room.participants = plan.others;

    // Drawer items, newest first.
    const auto addPhotos = [&](int count, const QString& month) {
        for (int i = 0; i < count; ++i) {
            MediaItem m;
            m.month = month;
            room.media.push_back(m);
        }
    };
    // Videos take the first positions, then photos from the newest month to the oldest. The
    // position later picks an item's content and names its cache file.
    for (int i = 0; i < plan.videos; ++i)
        room.media.push_back(MediaItem{MediaKind::video, {}, false, false, maySection, {}});
    addPhotos(plan.mayPhotos, maySection);
    addPhotos(plan.aprilPhotos, aprilSection);
    addPhotos(plan.marchPhotos, marchSection);
    // Guards both ends, so a plan with -1 or with an index past the list marks nothing.
    if (plan.expiredPhoto >= 0 && plan.expiredPhoto < int(room.media.size()))
        room.media[std::size_t(plan.expiredPhoto)].expired = true;
    room.files.assign(plan.files.begin(), plan.files.end());

    // Attachment messages that match the drawer: photos in batches, videos, the files by name.
    QStringList attachments;
    int photos = plan.mayPhotos + plan.aprilPhotos + plan.marchPhotos;
    while (photos > 0) {
        // Batches alternate between one photo and three, by whether the count of attachments so
        // far is even or odd, and fall back to one when fewer than three are left. The 14 photos
        // of room 1 become 1, 3, 1, 3, 1, 3, 1, 1.
        const int batch = std::min(photos, photos >= 3 && attachments.size() % 2 ? 3 : 1);
        attachments << (batch == 1 ? photoMessage : photosMessage.arg(batch));
        photos -= batch;
    }
    for (int i = 0; i < plan.videos; ++i)
        attachments << videoMessage;
    for (const FileItem& f : plan.files)
        attachments << fileMessage.arg(f.fileName);

    // Seeded by the room id alone, so a change to one plan leaves the messages of the other rooms
    // as they were.
    Random random(quint64(plan.id) * 7919);
    const QDate last(2024, 5, 1);
    // Both end days count: 12 days ending on 1 May start on 20 April.
    const QDate first = last.addDays(-(plan.days - 1));
    // Rounded up, so that the days hold all messages; the last day may get fewer. Room 1 has (320
    // + 11) / 12 = 27 a day, and 23 are left for its twelfth day.
    const int perDay = (plan.messages + plan.days - 1) / plan.days;
    // Spreads the attachments evenly over the history. Room 1 has 12 of them (8 photo messages, 2
    // videos, 2 files), so one comes at each multiple of 320 / 13 = 24, the last at 288. Zero
    // stands for no attachments and is tested before the remainder is taken, which would otherwise
    // divide by zero.
    const int attachmentEvery =
        attachments.isEmpty() ? 0 : std::max(2, plan.messages / (int(attachments.size()) + 1));
    int made = 0, attachment = 0;
    bool deletedPlaced = false, longPlaced = false;
    for (QDate day = first; day <= last && made < plan.messages; day = day.addDays(1)) {
        // Each day starts between 8:00 and 8:29.
        int minutes = 8 * 60 + random.below(30);
        for (int k = 0; k < perDay && made < plan.messages; ++k, ++made) {
            Message m;
            m.date = day;
            // Keeps the clock within the day, at 23:30 at the latest, should the steps ever add up
            // to more.
            const int shown = std::min(minutes, 23 * 60 + 30);
            m.time = TranscriptWriter::twelveHour(shown / 60, shown % 60);
            m.seconds = random.below(60);
            // Moves on by at least one minute, so the random seconds cannot put messages out of
            // order. The longest step is 880 / perDay minutes: with 27 messages a day that is 32,
            // and even 27 such steps from 8:29 end before 23:30.
            minutes += 1 + random.below(std::max(1, 880 / std::max(perDay, 1)));
            // The history opens with the first of the others entering. The `continue` still runs
            // the loop's increments, so this message counts towards the total.
            if (made == 0) {
                m.sender = plan.others.first();
                m.text = joined.arg(m.sender);
                room.messages.push_back(m);
                continue;
            }
            // About one message in three is the account owner's; the rest are shared among the
            // others.
            m.sender = random.below(3) == 0 ? myName : plan.others[random.below(int(plan.others.size()))];
            // The branches are tried in order, and a due attachment comes before the special
            // messages. In room 1 the deleted message falls on index 160, which is no multiple of
            // 24.
            if (attachmentEvery && made % attachmentEvery == 0 && attachment < attachments.size()) {
                m.text = attachments[attachment++];
            } else if (!deletedPlaced && made == plan.messages / 2) {
                m.text = deletedMessage;
                deletedPlaced = true;
            } else if (plan.longMessage && !longPlaced && made == plan.messages / 3) {
                // One message of 80 numbered lines, running through the phrases four times.
                QStringList lines;
                for (int line = 0; line < 80; ++line)
                    lines << QStringLiteral("%1. %2").arg(line + 1).arg(
                        QString::fromUtf8(phrases[line % 20]));
                m.text = lines.join(QLatin1Char('\n'));
                longPlaced = true;
            } else {
                // The plan is tested first, so rooms without English make no draw here.
                const bool english = plan.english && random.below(2) == 0;
                m.text = english ? QString::fromUtf8(englishPhrases[random.below(5)])
                                 : QString::fromUtf8(phrases[random.below(20)]);
                // About one ordinary message in twelve gets a second line, and one in twenty ends
                // with an emoji.
                if (random.below(12) == 0)
                    m.text += QLatin1Char('\n') + QString::fromUtf8(phrases[random.below(20)]);
                if (random.below(20) == 0)
                    m.text += QLatin1Char(' ') + QString::fromUtf8(emojis[random.below(6)]);
            }
            room.messages.push_back(m);
        }
    }
    return room;
}

// "1.2 MB" as bytes, at most 64 KiB.
int sizeOf(const QString& sizeText) {
    // Expects a number, one space and a unit. A unit other than KB or MB counts as bytes, and text
    // that is no number counts as 0.
    const QStringList parts = sizeText.split(QLatin1Char(' '));
    const double number = parts.value(0).toDouble();
    const QString unit = parts.value(1);
    double bytes = number;
    if (unit == QLatin1String("KB"))
        bytes *= 1024;
    else if (unit == QLatin1String("MB"))
        bytes *= 1024 * 1024;
    // The lower bound of 1 means that a file is never empty. "23 KB" gives 23552 bytes, while
    // "24.5 MB" is cut to 65536.
    return int(std::clamp(bytes, 1.0, double(maxFileBytes)));
}

// Draws a picture that depends on the room and the item's position. The index counts videos too,
// so the first photo of room 1, after two videos, shows the number 3.
QByteArray photo(const Room& room, int index, const QString& month) {
    const bool portrait = index % 4 == 3;
    QImage image(portrait ? 900 : 1200, portrait ? 1200 : 900, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    // Hues are degrees on the colour circle, hence the remainder by 360. Item 3 of room 2 runs
    // from 74 + 33 = 107 at the top to 167 at the bottom.
    gradient.setColorAt(0, QColor::fromHsv((room.id * 37 + index * 11) % 360, 120, 230));
    gradient.setColorAt(1, QColor::fromHsv((room.id * 37 + index * 11 + 60) % 360, 200, 120));
    painter.fillRect(image.rect(), gradient);
    // Text needs the font database of a GUI application; without one the photo is the gradient alone.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        painter.setPen(Qt::white);
        QFont big(photoFont);
        big.setPixelSize(280);
        big.setBold(true);
        painter.setFont(big);
        painter.drawText(image.rect().adjusted(0, -120, 0, -120), Qt::AlignCenter,
                         QString::number(index + 1));
        QFont small(photoFont);
        small.setPixelSize(56);
        painter.setFont(small);
        painter.drawText(image.rect().adjusted(0, 260, 0, 0), Qt::AlignHCenter | Qt::AlignVCenter,
                         room.displayName + QLatin1Char('\n') + month);
    }
    // Painting ends before the image is encoded, so that the saved picture is complete.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Falls back to PNG where JPEG cannot be written. Clearing the array and going back to
    // position 0 keeps remains of the failed attempt out of the result.
    if (!image.save(&buffer, "JPEG", 85)) {
        bytes.clear();
        buffer.seek(0);
        image.save(&buffer, "PNG");
    }
    return bytes;
}

// Lets Qt draw the page when there is a GUI application, and otherwise, or when Qt wrote nothing,
// puts the PDF together by hand.
QByteArray onePagePdf(const QString& name) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        {
            // The inner scope matters: the painter is destroyed first, then the writer, and the
            // document is complete before `bytes` is looked at.
            QPdfWriter writer(&buffer);
            writer.setTitle(name);
            writer.setCreator(QStringLiteral("Quillary"));
            QPainter painter(&writer);
            QFont font(photoFont);
            font.setPointSize(24);
            painter.setFont(font);
            painter.drawText(QRect(0, 0, writer.width(), writer.height() / 3), Qt::AlignCenter, name);
        }
        if (!bytes.isEmpty())
            return bytes;
    }
    // Without a GUI application: a minimal hand-written page.
    const QByteArray title = name.toUtf8().toHex();
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    // Notes the byte offset at which the object starts and numbers it by its place in the list.
    // References such as "2 0 R" therefore depend on the order of the calls below. The first
    // object starts at offset 9, right after the header line.
    const auto object = [&](const QByteArray& body) {
        offsets << pdf.size();
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>");
    object("<< /Title <FEFF" +
           QByteArray(reinterpret_cast<const char*>(name.utf16()), name.size() * 2).toHex() + "> /Subject <" +
           title + "> >>");
    // Taken before the table is appended, because startxref has to point at the table's first
    // byte.
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    // Table entries have a fixed length of 20 bytes, line end included, so offsets are padded to
    // ten digits: 9 becomes 0000000009. The counts are one higher than the number of objects
    // because entry 0 is the head of the free list.
    for (qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) +
           " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QJsonArray strings(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}
// A value that is no array gives an empty list, and an element that is no string gives an empty
// string; neither is reported.
QStringList strings(const QJsonValue& v) {
    QStringList out;
    for (const QJsonValue& x : v.toArray())
        out << x.toString();
    return out;
}

} // namespace

// The location depends on the application's name and organization, so those have to be set before
// this is called.
QString DemoAccount::defaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(folderName);
}

// Touches nothing on disk; the folder is created by `load`.
DemoAccount::DemoAccount(QString folder) : root(std::move(folder)) {}

// Builds the account in memory only; storing it is left to `load`.
Scenario DemoAccount::generate() {
    Scenario s;
    // The plans refer to folders by these same strings, so a new name has to be entered in both
    // places.
    s.folders = {QStringLiteral("전체"), QStringLiteral("친구"), QStringLiteral("업무"),
                 QStringLiteral("동호회")};
    s.myName = myName;
    const QList<RoomPlan> all = plans();
    // The position in the plan list becomes the room's recency.
    for (int i = 0; i < all.size(); ++i)
        s.rooms.push_back(makeRoom(all[i], i));
    return s;
}

// Writes the keys that fromJson reads; the two have to change together, since most missing keys
// are read as defaults and not as errors. The callbacks are not stored, and `load` sets them anew.
QByteArray DemoAccount::toJson(const Scenario& account) {
    QJsonObject top;
    top[QStringLiteral("version")] = formatVersion;
    top[QStringLiteral("profile")] = QJsonObject{{QStringLiteral("name"), account.myName}};
    top[QStringLiteral("folders")] = strings(account.folders);
    top[QStringLiteral("trusted")] = account.trusted;
    QJsonArray rooms;
    for (const Room& r : account.rooms) {
        QJsonArray messages, media, files;
        for (const Message& m : r.messages)
            messages.append(QJsonObject{{QStringLiteral("date"), m.date.toString(Qt::ISODate)},
                                        {QStringLiteral("time"), m.time},
                                        {QStringLiteral("seconds"), m.seconds},
                                        {QStringLiteral("sender"), m.sender},
                                        {QStringLiteral("text"), m.text}});
        for (const MediaItem& m : r.media)
            media.append(QJsonObject{{QStringLiteral("video"), m.kind == MediaKind::video},
                                     {QStringLiteral("extension"), m.extension},
                                     {QStringLiteral("expired"), m.expired},
                                     {QStringLiteral("month"), m.month}});
        for (const FileItem& f : r.files)
            files.append(QJsonObject{{QStringLiteral("name"), f.fileName},
                                     {QStringLiteral("size"), f.sizeText},
                                     {QStringLiteral("expired"), f.expired},
                                     {QStringLiteral("month"), f.month}});
        rooms.append(QJsonObject{{QStringLiteral("id"), r.id},
                                 {QStringLiteral("name"), r.displayName},
                                 {QStringLiteral("folders"), strings(r.folders)},
                                 {QStringLiteral("quiet"), r.quiet},
                                 {QStringLiteral("recency"), r.recency},
                                 {QStringLiteral("truncated"), r.displayTruncation},
                                 {QStringLiteral("participants"), strings(r.participants)},
                                 {QStringLiteral("messages"), messages},
                                 {QStringLiteral("media"), media},
                                 {QStringLiteral("files"), files}});
    }
    top[QStringLiteral("rooms")] = rooms;
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

// Accepts an account whole or not at all: one bad room or message date refuses everything, and
// `load` then starts a new account instead of going on with part of the old one.
std::optional<Scenario> DemoAccount::fromJson(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject top = doc.object();
    // A missing version reads as 0, and a missing room list is refused, though an empty one is
    // accepted.
    if (top.value(QStringLiteral("version")).toInt() != formatVersion ||
        !top.value(QStringLiteral("rooms")).isArray())
        return std::nullopt;
    Scenario s;
    // The default name is used only when the stored one is missing or no string; an empty string
    // is kept.
    s.myName = top.value(QStringLiteral("profile")).toObject().value(QStringLiteral("name")).toString(myName);
    s.folders = strings(top.value(QStringLiteral("folders")));
    if (s.folders.isEmpty())
        return std::nullopt;
    // An account without this key counts as trusted.
    s.trusted = top.value(QStringLiteral("trusted")).toBool(true);
    for (const QJsonValue& v : top.value(QStringLiteral("rooms")).toArray()) {
        const QJsonObject o = v.toObject();
        Room r;
        r.id = o.value(QStringLiteral("id")).toInt();
        r.displayName = o.value(QStringLiteral("name")).toString();
        if (r.id <= 0 || r.displayName.isEmpty())
            return std::nullopt;
        r.folders = strings(o.value(QStringLiteral("folders")));
        r.quiet = o.value(QStringLiteral("quiet")).toBool();
        r.recency = o.value(QStringLiteral("recency")).toInt();
        r.displayTruncation = o.value(QStringLiteral("truncated")).toBool();
        r.participants = strings(o.value(QStringLiteral("participants")));
        for (const QJsonValue& mv : o.value(QStringLiteral("messages")).toArray()) {
            const QJsonObject m = mv.toObject();
            const QDate date = QDate::fromString(m.value(QStringLiteral("date")).toString(), Qt::ISODate);
            if (!date.isValid())
                return std::nullopt;
            // Filled by position in the order of the struct, with the seconds last, which is not
            // the order of the JSON keys.
            r.messages.push_back(Message{date, m.value(QStringLiteral("time")).toString(),
                                         m.value(QStringLiteral("sender")).toString(),
                                         m.value(QStringLiteral("text")).toString(),
                                         m.value(QStringLiteral("seconds")).toInt()});
        }
        for (const QJsonValue& mv : o.value(QStringLiteral("media")).toArray()) {
            const QJsonObject m = mv.toObject();
            // The fields given as false and {} here are not in the JSON, so they start afresh
            // after each load.
            r.media.push_back(
                MediaItem{m.value(QStringLiteral("video")).toBool() ? MediaKind::video : MediaKind::photo,
                          m.value(QStringLiteral("extension")).toString(),
                          m.value(QStringLiteral("expired")).toBool(),
                          false,
                          m.value(QStringLiteral("month")).toString(),
                          {}});
        }
        for (const QJsonValue& fv : o.value(QStringLiteral("files")).toArray()) {
            const QJsonObject f = fv.toObject();
            r.files.push_back(FileItem{f.value(QStringLiteral("name")).toString(),
                                       f.value(QStringLiteral("size")).toString(),
                                       f.value(QStringLiteral("expired")).toBool(),
                                       false,
                                       f.value(QStringLiteral("month")).toString(),
                                       {}});
        }
        s.rooms.push_back(r);
    }
    return s;
}

// Makes the bytes of one item without looking in the cache. The index is a position in the room's
// media or files, and one outside the list gives an empty array. The expired flag is not
// consulted.
QByteArray DemoAccount::generateContent(const Room& room, bool media, int index) {
    if (media) {
        if (index < 0 || index >= int(room.media.size()))
            return {};
        const MediaItem& m = room.media[std::size_t(index)];
        if (m.kind == MediaKind::video)
            return deterministicBytes(QStringLiteral("video %1 %2").arg(room.id).arg(index), maxFileBytes);
        return photo(room, index, m.month);
    }
    if (index < 0 || index >= int(room.files.size()))
        return {};
    const FileItem& f = room.files[std::size_t(index)];
    // Lower case, so that "PDF" and "pdf" are treated alike.
    const QString suffix = QFileInfo(f.fileName).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return onePagePdf(f.fileName);
    // Both values go into one `arg` call, which replaces them in a single pass, so a "%2" inside
    // the file name stays as it is.
    if (suffix == QLatin1String("txt"))
        return QStringLiteral("%1\n%2\n").arg(f.fileName, room.displayName).toUtf8();
    // The key is the file name alone, without the room.
    return deterministicBytes(f.fileName, sizeOf(f.sizeText));
}

// Reads or creates the account, records in lastFound which of the two happened, and returns a
// Scenario with its callbacks attached.
Scenario DemoAccount::load() {
    QDir().mkpath(root);
    const QString path = QDir(root).filePath(accountFile);
    std::optional<Scenario> account;
    // Read only from a regular file of a sensible size: a pipe or a device there would stall the start or
    // fill memory.
    const fsx::SmallFile stored = fsx::readSmallFile(path, maxAccountBytes);
    if (stored.state == fsx::SmallFile::State::read)
        account = fromJson(stored.bytes);
    // An account that was read but refused by fromJson is first noted as nothing, then as
    // unreadable below; only a missing file keeps the value nothing.
    lastFound = account ? Found::account : Found::nothing;
    if (!account && stored.state != fsx::SmallFile::State::missing) {
        // Kept for a look (a link, pipe or folder is moved as the entry it is); a new account takes its
        // place.
        lastFound = Found::unreadable;
        const QString bad = path + badSuffix;
        // QFile::rename does not overwrite, so an earlier kept file has to go first. Only the
        // latest one is kept.
        QFile::remove(bad);
        QFile::rename(path, bad);
        qWarning("Demo account %s not read: kept as %s, a new account takes its place", qUtf8Printable(path),
                 qUtf8Printable(bad));
    }
    if (!account) {
        account = generate();
        replaceWhole(path, toJson(*account));
    }
    Scenario s = *account;
    const QString accountPath = path;
    // Captures the path by value and not the DemoAccount, so the Scenario may outlive it. Each
    // call writes the complete account.
    s.changed = [accountPath](const Scenario& now) { replaceWhole(accountPath, toJson(now)); };
    const QString media = QDir(root).filePath(mediaFolder);
    // Captures only the folder path, for the same reason. The name is made of room id, kind and
    // index, as in "room1-media-0".
    s.itemContent = [media](const Room& room, bool isMedia, int index) {
        // Generated once and kept, so the account always gives the same bytes.
        const QString name =
            QStringLiteral("room%1-%2-%3").arg(room.id).arg(isMedia ? "media" : "file").arg(index);
        const QString cached = QDir(media).filePath(name);
        fsx::SmallFile kept = fsx::readSmallFile(cached, maxItemBytes);
        // A kept file is returned without comparing it with the room, so changes to the generating
        // code do not reach items already cached. One that cannot be read, or is over the limit,
        // is made again.
        if (kept.state == fsx::SmallFile::State::read)
            return std::move(kept.bytes);
        const QByteArray bytes = generateContent(room, isMedia, index);
        QDir().mkpath(media);
        // The bytes are returned even when they could not be stored; the next request then
        // generates them again.
        replaceWhole(cached, bytes);
        return bytes;
    };
    return s;
}

// Goes through `load`, so it also creates a missing account, moves an unreadable one aside and
// updates lastFound. A Scenario handed out earlier keeps its own value.
void DemoAccount::setTrusted(bool trusted) {
    Scenario s = load();
    s.trusted = trusted;
    replaceWhole(QDir(root).filePath(accountFile), toJson(s));
}

} // namespace sim
