#include "core/ChatPDF.h"
#include "core/ChatPDFText.h"

#include "core/TranscriptError.h"
#include "platform/FileSystemError.h"
#include "platform/PoolTask.h"
#include "platform/WorkerPools.h"

#include "FontFixtures.h"
#include "PdfReader.h"
#include "PhotoFixtures.h"
#include "Watchdog.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using Entry = ChatTranscript::Entry;

ChatTranscript::Message message(const QString& name, const QString& time, const QString& text) {
    return ChatTranscript::Message{name, time, text, std::nullopt};
}
Entry day(const QString& text) {
    return ChatTranscript::Day{text};
}
Entry notice(const QString& text) {
    return ChatTranscript::Notice{text};
}

ChatTranscript transcript(const QString& title, std::vector<Entry> entries) {
    ChatTranscript t;
    t.title = title;
    t.entries = std::move(entries);
    return t;
}

// Numbered lines "<prefix>1" … "<prefix>n" joined by line feeds.
QString numberedLines(const QString& prefix, int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << prefix + QString::number(i);
    return lines.join(QLatin1Char('\n'));
}

const QString me = QStringLiteral("나");

class ChatPDFTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    pdf::Reader write(const ChatTranscript& t, const std::optional<QString>& myName = me,
                      const QHash<int, QStringList>& photos = {}, const QStringList& additional = {},
                      const QHash<int, QUrl>& links = {}) {
        const QString out = path(QStringLiteral("chat.pdf"));
        QFile::remove(out);
        ChatPDF::write(t, myName, out, photos, additional, links);
        return pdf::Reader(out);
    }

    QTemporaryDir dir;
};

bool near(double a, double b, double tolerance = 1.0) {
    return std::abs(a - b) <= tolerance;
}

TEST_F(ChatPDFTest, OnePageConversationReadsBack) {
    const ChatTranscript t = transcript(
        QStringLiteral("가족 단톡방"),
        {day(QStringLiteral("2024년 1월 5일 금요일")), notice(QStringLiteral("홍길동님이 들어왔습니다.")),
         message(QStringLiteral("홍길동"), QStringLiteral("오후 3:04"), QStringLiteral("안녕하세요")),
         message(me, QStringLiteral("오후 3:05"), QStringLiteral("반가워요")),
         ChatTranscript::SystemNotice{QStringLiteral("방장이 바뀌었습니다.")}});
    const pdf::Reader reader = write(t);
    ASSERT_TRUE(reader.loaded());
    EXPECT_EQ(reader.pageCount(), 1);
    EXPECT_EQ(reader.pageSize(0), QSizeF(420, 720));
    EXPECT_EQ(reader.title(), QStringLiteral("가족 단톡방"));
    EXPECT_EQ(reader.creator(), QStringLiteral("Quillary"));

    const QString text = reader.text(0);
    for (const char* expected :
         {"가족 단톡방", "2024년 1월 5일 금요일", "홍길동님이 들어왔습니다.", "홍길동", "안녕하세요",
          "오후 3:04", "반가워요", "오후 3:05", "방장이 바뀌었습니다.", "Quillary"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // The user's own name is never shown; the footer holds the page number at the right.
    EXPECT_TRUE(reader.find(0, me).empty());
    const auto pageNumber = reader.find(0, QStringLiteral("1"));
    ASSERT_EQ(pageNumber.size(), 1u);
    EXPECT_TRUE(near(pageNumber[0].box.right(), 396, 1.5));
    EXPECT_GT(pageNumber[0].box.top(), 690);

    // Others on the left (text at 67 + 10), own messages on the right (text ends by 396 - 10).
    const auto others = reader.find(0, QStringLiteral("안녕하세요"));
    const auto mine = reader.find(0, QStringLiteral("반가워요"));
    ASSERT_EQ(others.size(), 1u);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_TRUE(near(others[0].box.left(), 77, 1.5));
    EXPECT_LE(mine[0].box.right(), 386.5);
    EXPECT_GT(mine[0].box.right(), 380);
    // Times sit beside the bubbles: right of others', left of own.
    EXPECT_GT(reader.find(0, QStringLiteral("3:04"))[0].box.left(), others[0].box.right() + 10);
    EXPECT_LT(reader.find(0, QStringLiteral("3:05"))[0].box.right(), mine[0].box.left() - 10);
}

TEST_F(ChatPDFTest, ColoursAtKnownPlaces) {
    const ChatTranscript t =
        transcript(QStringLiteral("색"),
                   {day(QStringLiteral("2024년 1월 5일")),
                    message(QStringLiteral("Alice"), QStringLiteral("10:00"), QStringLiteral("왼쪽")),
                    message(me, QStringLiteral("10:01"), QStringLiteral("오른쪽"))});
    const pdf::Reader reader = write(t);
    const double scale = 2;
    const QImage page = reader.render(0, scale);
    EXPECT_EQ(pdf::colorAt(page, 10, 10, scale), 0xFFFFFFu);   // header band
    EXPECT_EQ(pdf::colorAt(page, 10, 57.5, scale), 0xCAD9E3u); // header rule
    EXPECT_EQ(pdf::colorAt(page, 10, 65, scale), 0xE8F0F5u);   // paper
    EXPECT_EQ(pdf::colorAt(page, 200, 700, scale), 0xE8F0F5u);
    EXPECT_EQ(pdf::colorAt(page, 200, 686.5, scale), 0xCAD9E3u); // footer rule at H - 34

    const auto pill = reader.find(0, QStringLiteral("2024년"));
    ASSERT_EQ(pill.size(), 1u);
    EXPECT_EQ(pdf::colorAt(page, pill[0].box.left() - 6, pill[0].box.center().y(), scale), 0xD7E4EDu);
    // The day rule runs across the page behind the pill.
    EXPECT_EQ(pdf::colorAt(page, 30, 88.5, scale), 0xCAD9E3u);

    const auto left = reader.find(0, QStringLiteral("왼쪽"));
    const auto right = reader.find(0, QStringLiteral("오른쪽"));
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(pdf::colorAt(page, 72, left[0].box.center().y(), scale), 0xFFFFFFu);
    EXPECT_EQ(pdf::colorAt(page, 62, left[0].box.center().y(), scale), 0xE8F0F5u);
    EXPECT_EQ(pdf::colorAt(page, 392, right[0].box.center().y(), scale), 0xFFE28Bu);
    EXPECT_EQ(pdf::colorAt(page, 400, right[0].box.center().y(), scale), 0xE8F0F5u);

    // The avatar disc of the one name row: 28 × 28 at x 28.
    const QRectF avatar = pdf::extentOf(
        page, [](QRgb c) { return (c & 0xFFFFFF) == 0xC8DBE9; }, scale);
    EXPECT_TRUE(near(avatar.left(), 28, 0.6));
    EXPECT_TRUE(near(avatar.width(), 28, 1));
    EXPECT_TRUE(near(avatar.height(), 28, 1));
}

TEST_F(ChatPDFTest, NamesShowOncePerGroupOfSenderAndTime) {
    const QString alice = QStringLiteral("Alice");
    const QString t1 = QStringLiteral("오후 1:00");
    const QString t2 = QStringLiteral("오후 1:01");
    const ChatTranscript t = transcript(
        QStringLiteral("묶음"),
        {message(alice, t1, QStringLiteral("첫째")), message(alice, t1, QStringLiteral("둘째")), // grouped
         day(QStringLiteral("2024년 1월 6일")), message(alice, t1, QStringLiteral("셋째")), // after a day
         notice(QStringLiteral("알림")), message(alice, t1, QStringLiteral("넷째")),        // after a notice
         message(alice, t2, QStringLiteral("다섯째")),                                      // new time
         message(me, t2, QStringLiteral("내 말")), message(me, t2, QStringLiteral("또 내 말"))});
    const pdf::Reader reader = write(t);
    EXPECT_EQ(reader.find(0, alice).size(), 4u);
    EXPECT_TRUE(reader.find(0, me).empty());

    // Without an own name every sender is another participant, drawn on the left with a name.
    const pdf::Reader anonymous = write(t, std::nullopt);
    EXPECT_EQ(anonymous.find(0, me).size(), 1u);
    const auto own = anonymous.find(0, QStringLiteral("또"));
    ASSERT_EQ(own.size(), 1u);
    EXPECT_TRUE(near(own[0].box.left(), 77, 1.5));
}

TEST_F(ChatPDFTest, MessageThatFitsAFreshPageMovesWhole) {
    const QString alice = QStringLiteral("Alice");
    const ChatTranscript t =
        transcript(QStringLiteral("이동"),
                   {message(alice, QStringLiteral("1:00"), numberedLines(QStringLiteral("가"), 14)),
                    message(alice, QStringLiteral("1:01"), numberedLines(QStringLiteral("나"), 12))});
    const pdf::Reader reader = write(t);
    ASSERT_EQ(reader.pageCount(), 2);
    EXPECT_EQ(reader.find(0, QStringLiteral("가14")).size(), 1u);
    EXPECT_TRUE(reader.find(0, QStringLiteral("나1")).empty());
    EXPECT_EQ(reader.find(1, QStringLiteral("나1")).size(), 1u);
    EXPECT_EQ(reader.find(1, QStringLiteral("나12")).size(), 1u);
    // A new page starts a new group: the name is shown again.
    EXPECT_EQ(reader.find(1, alice).size(), 1u);
    EXPECT_EQ(reader.find(1, QStringLiteral("2")).size(), 1u); // page number
}

TEST_F(ChatPDFTest, MessageTallerThanAPageIsSplitWithTheNameOnEachPiece) {
    const QString bob = QStringLiteral("Bob");
    const ChatTranscript t =
        transcript(QStringLiteral("긴 글"),
                   {message(bob, QStringLiteral("오후 9:58"), QStringLiteral("앞 메시지")),
                    message(bob, QStringLiteral("오후 9:59"), numberedLines(QStringLiteral("줄"), 70))});
    const pdf::Reader reader = write(t);
    ASSERT_GE(reader.pageCount(), 3);
    int lines = 0;
    for (int page = 0; page < reader.pageCount(); ++page) {
        if (page > 0)
            EXPECT_EQ(reader.find(page, bob).size(), 1u) << page;
        for (int i = 1; i <= 70; ++i)
            lines += int(reader.find(page, QStringLiteral("줄%1").arg(i)).size());
        const bool last = page == reader.pageCount() - 1;
        EXPECT_EQ(reader.text(page).contains(QStringLiteral("9:59")), last) << page;
    }
    EXPECT_EQ(lines, 70);
    // The split starts on the first page right after the first message, not on a fresh page; the new
    // time shows the name again there.
    EXPECT_EQ(reader.find(0, QStringLiteral("줄1")).size(), 1u);
    EXPECT_EQ(reader.find(0, bob).size(), 2u);
}

TEST_F(ChatPDFTest, DayPillNearTheBottomMovesToTheNextPage) {
    const ChatTranscript t = transcript(
        QStringLiteral("날짜"),
        {message(QStringLiteral("A"), QStringLiteral("1:00"), numberedLines(QStringLiteral("x"), 23)),
         day(QStringLiteral("2024년 2월 1일"))});
    const pdf::Reader reader = write(t);
    ASSERT_EQ(reader.pageCount(), 2);
    EXPECT_FALSE(reader.text(0).contains(QStringLiteral("2024년 2월 1일")));
    const auto pill = reader.find(1, QStringLiteral("2024년"));
    ASSERT_EQ(pill.size(), 1u);
    EXPECT_LT(pill[0].box.top(), 100); // right below the header
}

TEST_F(ChatPDFTest, AttachmentBubblesCarryTheirLinkOverTheWholeBubble) {
    const QUrl contract = QUrl::fromEncoded("%ED%8C%8C%EC%9D%BC/%EA%B3%84%EC%95%BD%EC%84%9C%20v2.pdf");
    const ChatTranscript t = transcript(
        QStringLiteral("첨부"),
        {message(QStringLiteral("Alice"), QStringLiteral("1:00"), QStringLiteral("파일: 계약서 v2.pdf")),
         message(me, QStringLiteral("1:01"), QStringLiteral("파일: 보고서.hwp")),
         message(me, QStringLiteral("1:02"), QStringLiteral("[동영상]"))});
    const pdf::Reader reader = write(t, me, {}, {}, {{0, contract}});
    EXPECT_EQ(reader.find(0, QStringLiteral("열기")).size(), 1u);
    EXPECT_EQ(reader.find(0, QStringLiteral("파일")).size(), 2u);
    EXPECT_EQ(reader.find(0, QStringLiteral("동영상")).size(), 1u);

    const auto links = reader.links(0);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].uri, QString::fromLatin1(contract.toEncoded()));
    const QRectF rect = links[0].rect;
    EXPECT_NEAR(rect.left(), 67, 0.001);
    EXPECT_GE(rect.height(), 43 - 0.1);
    EXPECT_LE(rect.width(), 258 + 0.1);
    // The link covers exactly the bubble: white just inside, paper just outside.
    const double scale = 4;
    const QImage page = reader.render(0, scale);
    const double middle = rect.center().y();
    EXPECT_EQ(pdf::colorAt(page, rect.right() - 1.5, middle, scale), 0xFFFFFFu);
    EXPECT_EQ(pdf::colorAt(page, rect.right() + 1.5, middle, scale), 0xE8F0F5u);
    EXPECT_EQ(pdf::colorAt(page, rect.center().x(), rect.bottom() - 1.5, scale), 0xFFFFFFu);
    EXPECT_EQ(pdf::colorAt(page, rect.center().x(), rect.bottom() + 1.5, scale), 0xE8F0F5u);
    // The label of a linked attachment is in the link colour; the icon tile sits at (x + 10, top + 8).
    EXPECT_EQ(pdf::colorAt(page, 67 + 10 + 2, rect.top() + 8 + 2, scale), 0xEDF3F7u);
    const auto label = reader.find(0, QStringLiteral("열기"))[0].box;
    const QRectF linkInk = pdf::extentOf(
        page.copy(QRectF(label.topLeft() * scale, label.size() * scale).toRect()),
        [](QRgb c) { return (c & 0xFFFFFF) == 0x245F89; }, scale);
    EXPECT_FALSE(linkInk.isEmpty());
}

TEST_F(ChatPDFTest, SplitAttachmentLinksEveryPiece) {
    const QUrl link = QUrl::fromEncoded("%ED%8C%8C%EC%9D%BC/a.txt");
    const ChatTranscript t =
        transcript(QStringLiteral("긴 첨부"),
                   {message(QStringLiteral("A"), QStringLiteral("1:00"),
                            QStringLiteral("파일: a.txt\n") + numberedLines(QStringLiteral("n"), 50))});
    const pdf::Reader reader = write(t, me, {}, {}, {{0, link}});
    ASSERT_GE(reader.pageCount(), 2);
    for (int page = 0; page < reader.pageCount(); ++page) {
        const auto links = reader.links(page);
        ASSERT_EQ(links.size(), 1u) << page;
        EXPECT_EQ(links[0].uri, QStringLiteral("%ED%8C%8C%EC%9D%BC/a.txt"));
    }
}

struct PhotoCase {
    const char* name;
    QSize stored;
    int exifOrientation; // 0: none
    bool mine;
    QSizeF drawn;
};

class ChatPDFPhotoTest : public ChatPDFTest, public ::testing::WithParamInterface<PhotoCase> {};

bool isRed(QRgb c) {
    return qRed(c) > 160 && qGreen(c) < 90 && qBlue(c) < 90;
}
bool isBlue(QRgb c) {
    return qBlue(c) > 160 && qRed(c) < 90 && qGreen(c) < 90;
}

TEST_P(ChatPDFPhotoTest, PhotosAreFramedAtTheirMessage) {
    const PhotoCase& c = GetParam();
    QByteArray jpeg = fixtures::encode(fixtures::twoTone(c.stored.width(), c.stored.height()), "jpeg", 60);
    if (c.exifOrientation)
        jpeg = fixtures::withExifOrientation(jpeg, quint16(c.exifOrientation));
    const QString photo = fixtures::save(path(QStringLiteral("photo.jpg")), jpeg);
    const QString sender = c.mine ? me : QStringLiteral("Alice");
    const ChatTranscript t = transcript(
        QStringLiteral("사진"), {message(sender, QStringLiteral("오후 2:00"), QStringLiteral("사진"))});
    const pdf::Reader reader = write(t, me, {{0, {photo}}});

    ASSERT_EQ(reader.pageCount(), 1);
    // The photo replaces the bubble: no "사진" text, but the time and, for others, the name.
    EXPECT_TRUE(reader.find(0, QStringLiteral("사진")).size() == 1u); // the title only
    EXPECT_TRUE(reader.text(0).contains(QStringLiteral("2:00")));
    EXPECT_EQ(reader.find(0, QStringLiteral("Alice")).size(), c.mine ? 0u : 1u);

    const double scale = 4;
    const QImage page = reader.render(0, scale);
    const QRectF drawn = pdf::extentOf(
        page, [](QRgb p) { return isRed(p) || isBlue(p); }, scale);
    EXPECT_TRUE(near(drawn.width(), c.drawn.width(), 0.75)) << drawn.width();
    EXPECT_TRUE(near(drawn.height(), c.drawn.height(), 0.75)) << drawn.height();
    if (c.mine)
        EXPECT_TRUE(near(drawn.right(), 396 - 10, 0.75)) << drawn.right();
    else
        EXPECT_TRUE(near(drawn.left(), 67 + 10, 0.75)) << drawn.left();
    // The frame around it, in the bubble colours, 10 points of padding on each side.
    const QRgb fill = c.mine ? 0xFFE28B : 0xFFFFFF;
    const double y = drawn.center().y();
    EXPECT_EQ(pdf::colorAt(page, drawn.left() - 9, y, scale), fill);
    EXPECT_EQ(pdf::colorAt(page, drawn.left() - 11, y, scale), 0xE8F0F5u);
    EXPECT_EQ(pdf::colorAt(page, drawn.right() + 9, y, scale), fill);
    EXPECT_EQ(pdf::colorAt(page, drawn.right() + 11, y, scale), 0xE8F0F5u);
    EXPECT_EQ(pdf::colorAt(page, drawn.center().x(), drawn.bottom() + 9, scale), fill);
    EXPECT_EQ(pdf::colorAt(page, drawn.center().x(), drawn.bottom() + 11, scale), 0xE8F0F5u);
    // Red was on the left of the stored image; an EXIF turn of 90° clockwise puts it on top.
    const QRectF red = pdf::extentOf(page, isRed, scale);
    if (c.exifOrientation == 6)
        EXPECT_TRUE(near(red.top(), drawn.top(), 0.75) && red.height() < drawn.height() * 0.6);
    else
        EXPECT_TRUE(near(red.left(), drawn.left(), 0.75) && red.width() < drawn.width() * 0.6);
}

INSTANTIATE_TEST_SUITE_P(Frames, ChatPDFPhotoTest,
                         ::testing::Values(PhotoCase{"landscape", {4000, 3000}, 0, false, {238, 178.5}},
                                           PhotoCase{"portrait", {3000, 4000}, 0, true, {183.75, 245}},
                                           PhotoCase{"tiny", {100, 100}, 0, false, {100, 100}},
                                           PhotoCase{"rotated", {400, 200}, 6, false, {122.5, 245}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatPDFTest, PhotosOfOneMessageGroupLikeBubblesAndRepeatTheNameAfterABreak) {
    const QString alice = QStringLiteral("Alice");
    const QString photo =
        fixtures::saveJpeg(path(QStringLiteral("wide.jpg")), 4000, 3000); // frame 198.5 high
    const ChatTranscript t = transcript(
        QStringLiteral("여러 장"), {message(alice, QStringLiteral("오후 1:00"), QStringLiteral("보낼게")),
                                    message(alice, QStringLiteral("오후 1:00"), QStringLiteral("사진 3장"))});
    const pdf::Reader reader = write(t, me, {{1, {photo, photo, photo}}});

    // Same sender and time as the bubble above: the first two photos show no name; the third does not fit
    // and opens page 2 under the name again. Every photo carries the time.
    ASSERT_EQ(reader.pageCount(), 2);
    EXPECT_EQ(reader.find(0, alice).size(), 1u);
    EXPECT_EQ(reader.find(1, alice).size(), 1u);
    EXPECT_EQ(reader.find(0, QStringLiteral("1:00")).size(), 3u);
    EXPECT_EQ(reader.find(1, QStringLiteral("1:00")).size(), 1u);
    const QRectF moved = pdf::extentOf(
        reader.render(1, 2), [](QRgb p) { return isRed(p) || isBlue(p); }, 2);
    EXPECT_TRUE(near(moved.top(), 76 + 17 + 10, 1)) << moved.top();
    EXPECT_TRUE(near(moved.height(), 178.5, 1)) << moved.height();
}

TEST_F(ChatPDFTest, UnreadablePhotosFallBackToTheBubble) {
    const QString bad = fixtures::save(path(QStringLiteral("bad.jpg")), "broken");
    const QString good = fixtures::saveJpeg(path(QStringLiteral("good.jpg")), 100, 100);
    const ChatTranscript t =
        transcript(QStringLiteral("깨짐"),
                   {message(QStringLiteral("A"), QStringLiteral("1:00"), QStringLiteral("사진")),
                    message(QStringLiteral("A"), QStringLiteral("1:01"), QStringLiteral("사진 2장"))});
    const pdf::Reader reader = write(t, me, {{0, {bad}}, {1, {bad, good}}});
    // The first message shows its bubble; the second shows its one readable photo instead.
    EXPECT_EQ(reader.find(0, QStringLiteral("사진")).size(), 1u);
    EXPECT_FALSE(reader.text(0).contains(QStringLiteral("2장")));
    const QImage page = reader.render(0, 2);
    EXPECT_FALSE(pdf::extentOf(page, isRed, 2).isEmpty());
}

TEST_F(ChatPDFTest, PhotosOfNoMessageCloseTheDocumentOnANewPage) {
    const QString a = fixtures::saveJpeg(path(QStringLiteral("a.jpg")), 100, 100);
    const QString b = fixtures::saveJpeg(path(QStringLiteral("b.jpg")), 300, 200);
    const ChatTranscript t =
        transcript(QStringLiteral("모음"),
                   {message(QStringLiteral("Alice"), QStringLiteral("1:00"), QStringLiteral("안녕"))});
    const pdf::Reader without = write(t);
    EXPECT_EQ(without.pageCount(), 1);
    EXPECT_FALSE(without.text(0).contains(QStringLiteral("첨부 사진")));

    const pdf::Reader reader = write(t, me, {}, {a, b});
    ASSERT_EQ(reader.pageCount(), 2);
    EXPECT_FALSE(reader.text(0).contains(QStringLiteral("첨부 사진")));
    const QString last = reader.text(1);
    EXPECT_TRUE(last.contains(QStringLiteral("첨부 사진")));
    EXPECT_FALSE(last.contains(QStringLiteral("Alice")));
    EXPECT_FALSE(last.contains(QStringLiteral("1:00")));
    const QImage page = reader.render(1, 2);
    const QRectF photos = pdf::extentOf(
        page, [](QRgb p) { return isRed(p) || isBlue(p); }, 2);
    EXPECT_TRUE(near(photos.left(), 77, 1));
    EXPECT_GT(photos.height(), 100 + 8 + 20 + 100); // both, one below the other
}

TEST_F(ChatPDFTest, LongTitlesAreShortenedInTheTextLayerToo) {
    const QString title = QStringLiteral("우리 가족 여행 준비 모임 ").repeated(5) + QStringLiteral("끝말");
    const pdf::Reader reader = write(
        transcript(title, {message(QStringLiteral("A"), QStringLiteral("1:00"), QStringLiteral("안녕"))}));
    EXPECT_EQ(reader.title(), title);
    const QString text = reader.text(0);
    EXPECT_TRUE(text.contains(QStringLiteral("…")));
    EXPECT_FALSE(text.contains(QStringLiteral("끝말")));
    for (const pdf::Word& word : reader.words(0))
        EXPECT_LE(word.box.right(), 396.5) << word.text.toStdString();
}

TEST_F(ChatPDFTest, GlyphsKeepTheFontsOwnAdvances) {
    // A run of one glyph is exactly as wide as that many single glyphs of the same size: positions are not
    // snapped to whole points, which spaces small text unevenly and makes every measured width wrong.
    const ChatTranscript t =
        transcript(QStringLiteral("간격"),
                   {message(QStringLiteral("A"), QStringLiteral("가 가가가가가가가가가가"), // time: 8.5 pt
                            QStringLiteral("l llllllllll 가 가가가가가가가가가가"))});      // text: 13 pt
    const pdf::Reader reader = write(t);
    for (const QString& glyph : {QStringLiteral("l"), QStringLiteral("가")}) {
        const auto singles = reader.find(0, glyph);
        const auto runs = reader.find(0, glyph.repeated(10));
        ASSERT_EQ(singles.size(), runs.size());
        ASSERT_FALSE(runs.empty());
        for (const pdf::Word& run : runs)
            for (const pdf::Word& single : singles)
                if (near(single.box.height(), run.box.height(), 0.01))
                    EXPECT_NEAR(run.box.width(), 10 * single.box.width(), 0.05)
                        << glyph.toStdString() << " at height " << run.box.height();
    }
}

bool isDark(QRgb c) {
    return qRed(c) < 0x90 && qGreen(c) < 0x90 && qBlue(c) < 0x90;
}
// Clearly coloured: far from the page's greys, blues and the bubbles' white.
bool isVivid(QRgb c) {
    const QColor color(c);
    return color.hsvSaturation() > 150 && color.value() > 120 && (qRed(c) > 160 || qGreen(c) > 160);
}

TEST_F(ChatPDFTest, EmojiAreColourImagesEmbeddedOnceWithTheirText) {
    const QStringList emoji{QStringLiteral("😀"), QStringLiteral("👍🏽"), QStringLiteral("🇰🇷"),
                            QStringLiteral("👨‍👩‍👧"), QStringLiteral("1️⃣")};
    const pdf::Reader reader = write(transcript(
        QStringLiteral("이모지 😀"),
        {message(QStringLiteral("A"), QStringLiteral("1:00"), QStringLiteral("좋아요 ") + emoji.join(u' ')),
         message(me, QStringLiteral("1:01"), emoji.join(QString())),
         message(QStringLiteral("A"), QStringLiteral("1:02"), QStringLiteral("😀"))}));
    const QString text = reader.text(0);
    for (const QString& e : emoji)
        EXPECT_EQ(text.count(e), e == emoji[0] ? 4 : 2) << e.toStdString();
    // One image per distinct emoji, however often it is drawn.
    EXPECT_EQ(pdf::imageCount(path(QStringLiteral("chat.pdf"))), 5);

    // Drawn in colour at the size of the text around it: about as tall as the 13-point line, not a small
    // outline.
    const auto face = reader.find(0, QStringLiteral("😀")); // title, first message, last message
    ASSERT_EQ(face.size(), 3u);
    const double scale = 4;
    const QImage page = reader.render(0, scale);
    const QRectF box = face[2].box.adjusted(-2, -4, 2, 4);
    const QRectF drawn =
        pdf::extentOf(page.copy(QRectF(box.topLeft() * scale, box.size() * scale).toRect()), isVivid, scale);
    EXPECT_GT(drawn.height(), 12) << drawn.height();
    EXPECT_LT(drawn.height(), 18) << drawn.height();
    EXPECT_GT(drawn.width(), 12) << drawn.width();
}

struct ScriptLine {
    const char* script;
    const char* text;
};

TEST_F(ChatPDFTest, EveryScriptIsDrawnAndKeptAsText) {
    const std::vector<ScriptLine> samples{
        {"Hangul", "안녕하세요"}, {"Latin", "Déjà"},   {"Han", "漢字"},    {"Kana", "ひらがなカタカナ"},
        {"Thai", "ภาษาไทย"},      {"Arabic", "مرحبا"}, {"Hebrew", "שלום"}, {"Devanagari", "नमस्ते"},
        {"Cyrillic", "Привет"},   {"none", "\uE000"}, // no font has it: a box, still in the text
    };
    std::vector<Entry> entries;
    for (const ScriptLine& sample : samples)
        entries.push_back(message(QStringLiteral("A"), QStringLiteral("1:00"),
                                  QStringLiteral("x ") + QString::fromUtf8(sample.text)));
    const pdf::Reader reader = write(transcript(QStringLiteral("글자"), std::move(entries)));
    ASSERT_EQ(reader.pageCount(), 1);
    const double scale = 4;
    const QImage page = reader.render(0, scale);
    const QString letters = reader.text(0).remove(QLatin1Char(' '));
    for (const ScriptLine& sample : samples) {
        const QString text = QString::fromUtf8(sample.text);
        // Right-to-left words may come back in either order, and split where the reader guesses a gap.
        QString reversed = text;
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_TRUE(letters.contains(text) || letters.contains(reversed)) << sample.script;
        // Ink across the word, not a blank gap. Poppler may split a right-to-left word into letters: the
        // word's box is that of all words made of its letters.
        QRectF box;
        for (const pdf::Word& word : reader.words(0))
            if (std::all_of(word.text.begin(), word.text.end(), [&](QChar c) { return text.contains(c); }))
                box = box.united(word.box);
        ASSERT_FALSE(box.isEmpty()) << sample.script;
        const QRectF ink = pdf::extentOf(
            page.copy(QRectF(box.topLeft() * scale, box.size() * scale).toRect()), isDark, scale);
        EXPECT_GT(ink.width(), box.width() * 0.6) << sample.script;
        EXPECT_GT(ink.height(), 5) << sample.script;
    }
}

TEST_F(ChatPDFTest, LongParagraphsReachThePagesWhole) {
    // One paragraph of about 140 pages, more than a bubble lays out ahead: laid out in pieces, measured,
    // and laid out again as it is drawn, every character reaches the text layer in order. So does one of
    // letters and digits with no break opportunity, which is cut into lines anywhere.
    QString sentences;
    for (int i = 0; sentences.size() < 70000; ++i)
        sentences += QStringLiteral("문장%1은끝나요 Sentence%1ends ").arg(i);
    QString unbroken;
    for (int i = 0; unbroken.size() < 70000; ++i)
        unbroken += QString::number(i * 7919 % 100000, 36) + QStringLiteral("Xy");
    for (const QString& paragraph : {sentences, unbroken}) {
        const pdf::Reader reader = write(transcript(
            QStringLiteral("긴 문단"), {message(QStringLiteral("A"), QStringLiteral("1:00"), paragraph)}));
        ASSERT_GT(reader.pageCount(), 60);
        QString drawn;
        for (int page = 0; page < reader.pageCount(); ++page)
            for (const pdf::Word& word : reader.words(page))
                if (word.box.top() > 76 + 17 && word.box.bottom() < 674 && word.box.left() < 67 + 258)
                    drawn += word.text; // the bubble's words, not the header, name, time or footer
        QString expected = paragraph;
        expected.remove(QLatin1Char(' '));
        EXPECT_EQ(drawn.size(), expected.size());
        EXPECT_TRUE(drawn == expected);
    }
}

TEST_F(ChatPDFTest, UnusualTextStillDraws) {
    // Zero-width and control characters, a private-use character no font has, a family emoji sequence,
    // right-to-left scripts and a combining accent: all drawn without failing the document.
    const QString odd =
        QStringLiteral("a\u200Bb \uE000 \u0007 👨‍👩‍👧 שלום עולם مرحبا e\u0301 끝");
    const pdf::Reader reader =
        write(transcript(QStringLiteral("특수"),
                         {message(QStringLiteral("A"), QStringLiteral("1:00"), odd),
                          message(me, QStringLiteral("1:01"), QStringLiteral("파일: \u202Eevil.pdf"))}));
    ASSERT_TRUE(reader.loaded());
    EXPECT_TRUE(reader.text(0).contains(QStringLiteral("끝")));
    EXPECT_TRUE(reader.text(0).contains(QStringLiteral("1:01")));
    // Right-to-left runs keep their text in logical order in the text layer.
    EXPECT_TRUE(reader.text(0).contains(QStringLiteral("مرحبا")));
}

TEST_F(ChatPDFTest, TheFileAppearsOnlyWhenComplete) {
    const ChatTranscript t =
        transcript(QStringLiteral("파일"),
                   {message(QStringLiteral("A"), QStringLiteral("1:00"), QStringLiteral("안녕"))});
    const QString out = path(QStringLiteral("out/chat.pdf"));
    QDir().mkpath(path(QStringLiteral("out")));
    fixtures::save(out, "old");
    ChatPDF::write(t, me, out, {}, {}, {});
    EXPECT_TRUE(pdf::Reader(out).loaded());
    EXPECT_EQ(
        QDir(path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("chat.pdf")});

    // A folder that does not exist: the file system's error, and nothing left behind.
    EXPECT_THROW(ChatPDF::write(t, me, path(QStringLiteral("missing/chat.pdf")), {}, {}, {}),
                 FileSystemError);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing"))));
}

TEST_F(ChatPDFTest, ACancelledWriteLeavesTheOldFileAndNothingBesideIt) {
    std::vector<Entry> entries;
    for (int i = 0; i < 200; ++i)
        entries.push_back(
            message(QStringLiteral("A"), QStringLiteral("1:00"), QStringLiteral("안녕 %1").arg(i)));
    const ChatTranscript t = transcript(QStringLiteral("취소"), entries);
    const QString out = path(QStringLiteral("out/chat.pdf"));
    QDir().mkpath(path(QStringLiteral("out")));
    fixtures::save(out, "old");
    CancelSource cancel;
    cancel.cancel();
    EXPECT_THROW(
        ChatPDF::write(t, me, out, {}, {}, {{3, QUrl(QStringLiteral("파일/a.txt"))}}, cancel.token()),
        Cancelled);
    EXPECT_EQ(
        QDir(path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("chat.pdf")});
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
}

// Exports run on the user-initiated pool, and so do the decodes of their photos and the pieces Qt's image
// functions spread a large photo over. With the pool small and more exports than threads, each waiting for
// its photos, every export still ends with all its photos; an export cut off while its photos decode ends
// too, and leaves nothing running.
TEST_F(ChatPDFTest, ManyExportsAtOnceOnASmallPoolAllEnd) {
    QThreadPool* const exports = workerPools::userInitiated();
    struct Size {
        QThreadPool* pool;
        int threads = pool->maxThreadCount();
        ~Size() { pool->setMaxThreadCount(threads); }
    } const size{exports};
    exports->setMaxThreadCount(2);

    constexpr int photoCount = 8;
    std::vector<Entry> entries;
    QHash<int, QStringList> photos;
    for (int i = 0; i < photoCount; ++i) {
        photos[i] = {fixtures::saveJpeg(path(QStringLiteral("p%1.jpg").arg(i)), 1200, 900,
                                        QColor::fromHsv(i * 30, 200, 200), Qt::white)};
        entries.push_back(message(QStringLiteral("A"), QStringLiteral("1:00"), QStringLiteral("사진")));
    }
    const ChatTranscript t = transcript(QStringLiteral("사진들"), entries);

    struct Export {
        QString out;
        CancelSource cancel;
        std::atomic<int> outcome = 0; // 1 written, 2 cancelled, 3 failed
    };
    constexpr int exportCount = 6;
    std::vector<std::unique_ptr<Export>> runs;
    {
        const fixtures::Watchdog watchdog(60, "six exports on two threads");
        for (int i = 0; i < exportCount; ++i) {
            auto& run = runs.emplace_back(std::make_unique<Export>());
            run->out = path(QStringLiteral("chat%1.pdf").arg(i));
            startOnPool(exports, [&t, &photos, run = run.get()] {
                try {
                    ChatPDF::write(t, me, run->out, photos, {}, {}, run->cancel.token());
                    run->outcome = 1;
                } catch (const Cancelled&) {
                    run->outcome = 2;
                } catch (...) {
                    run->outcome = 3;
                }
            });
        }
        runs[1]->cancel.cancel();
        bool cut = false;
        while (!exports->waitForDone(5)) {
            // The last one is cut off while it runs, most likely among its photos.
            if (!cut && runs[4]->outcome != 0) {
                runs[5]->cancel.cancel();
                cut = true;
            }
        }
    }
    EXPECT_TRUE(workerPools::waitForDone(QDeadlineTimer(10000)));
    for (int i = 0; i < exportCount; ++i) {
        SCOPED_TRACE(i);
        if (i == 1 || i == 5) {
            EXPECT_NE(runs[std::size_t(i)]->outcome, 3);
            continue;
        }
        ASSERT_EQ(runs[std::size_t(i)]->outcome, 1);
        EXPECT_EQ(pdf::imageCount(runs[std::size_t(i)]->out), photoCount);
    }
}

TEST_F(ChatPDFTest, MissingFontsFailInsteadOfDrawingBoxes) {
    const QString out = path(QStringLiteral("fonts.pdf"));
    // The answer for one configuration is kept; another configuration is asked again, both ways.
    ASSERT_TRUE(ChatPDF::fontsAvailable());
    {
        const fixtures::WithoutFonts noFonts;
        ASSERT_TRUE(noFonts.active());
        const ChatTranscript t =
            transcript(QStringLiteral("글꼴"),
                       {message(QStringLiteral("A"), QStringLiteral("1:00"), QStringLiteral("안녕"))});
        try {
            ChatPDF::write(t, me, out, {}, {}, {});
            ADD_FAILURE() << "no error";
        } catch (const TranscriptError& error) {
            EXPECT_EQ(error.kind(), TranscriptError::Kind::writeFailed);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_TRUE(ChatPDF::fontsAvailable());
}

} // namespace
