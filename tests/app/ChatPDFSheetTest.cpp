/*
 * Exercises the sheet that turns a conversation into a PDF, built directly from transcripts made
 * in code. The own name chosen on it decides the warning and the two preview bubbles, whose text
 * comes from bubbleLines. Starting an export moves the phase to Writing, and the outcome from the
 * background moves it to Saved or Failed. Tests that export replace the exporter, so no PDF is
 * written, and use a semaphore to choose when it ends. Several tests also bound the time, because
 * a huge message must be cut before it is laid out.
 */
#include "pdf/ChatPDFSheet.h"

#include "appmodel/Desktop.h"
#include "kit/controls/ProgressSpinner.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

using Message = ChatTranscript::Message;

// Every message bears the same time, so within a test messages differ only by sender and text.
Message said(const QString& name, const QString& text) {
    return Message{name, QStringLiteral("오후 3:04"), text, std::nullopt};
}

// Entries keep the order given, which the preview depends on. Participants are unique and sorted,
// while messageCount counts every message: two messages from one person give 1 participant and a
// count of 2.
ChatTranscript conversation(const std::vector<Message>& messages) {
    ChatTranscript t;
    t.title = QStringLiteral("가족");
    for (const Message& m : messages) {
        t.entries.push_back(m);
        if (!t.participants.contains(m.name))
            t.participants.append(m.name);
    }
    t.participants.sort();
    t.messageCount = int(messages.size());
    return t;
}

// Records each URL even when answer makes it report failure, so a test can tell a refused attempt
// from none.
struct RecordingDesktop : Desktop {
    QList<QUrl> opened;
    bool answer = true;
    bool open(const QUrl& url) override {
        opened.append(url);
        return answer;
    }
    void reveal(const QString&) override {}
};

template <typename T> T* child(QWidget* sheet, const char* name) {
    return sheet->findChild<T*>(QLatin1String(name));
}

// An export that waits until the test lets it finish.
struct GatedExport {
    // Held by shared pointers because the exporter runs on another thread and may outlast this
    // object. The test can release the gate before the export starts or while it waits.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    ChatExport::Result result{
        QStringLiteral("/x/Quillary/가족/가족.pdf"), QStringLiteral("/x/Quillary/가족"), 3, 2, 1, false};
    bool fail = false;
    // result and fail are copied at this call, so set them beforehand; later changes do not reach
    // the exporter. gate and calls remain shared with the test.
    ChatPDFSheet::Exporter exporter() {
        // These locals shadow the members, so the lambda captures them by value and holds no
        // pointer to this object.
        auto gate = this->gate;
        auto calls = this->calls;
        auto result = this->result;
        bool fail = this->fail;
        return
            [gate, calls, result, fail](const ChatTranscript&, const std::optional<QString>&, const QString&,
                                        const QString&, const ChatExport::Options&, const CancelToken&) {
                // Counted before blocking, so a second run shows up even while it is stuck at the
                // gate.
                ++*calls;
                // Each run uses up one permit. A permit released in advance lets the run pass
                // without stopping.
                gate->acquire();
                if (fail)
                    throw TranscriptError(TranscriptError::Kind::writeFailed);
                return result;
            };
    }
};

TEST(ChatPDFSheetTest, PreselectsTheStoredNameOnlyWhenAParticipantBearsItAndWarnsOtherwise) {
    const ChatTranscript family = conversation({said(QStringLiteral("엄마"), QStringLiteral("밥 먹자")),
                                                said(QStringLiteral("나"), QStringLiteral("네"))});
    struct Case {
        const char* label;
        QString stored;
        // Unset leaves the choice the sheet opened with, and an empty string stands for choosing
        // nobody, because the sheet's own "nobody" is an unset optional.
        std::optional<QString> chosen; // picked after opening, when set
        std::optional<QString> selected;
        bool warning;
    };
    // The warning needs two things: nobody is selected and the stored name is not among the
    // participants. Clearing a stored name that does take part gives no warning, and neither does
    // picking someone else when the stored name is absent. Names must match exactly, so a leading
    // space makes a different name.
    const Case cases[] = {
        {"stored name writes here", QStringLiteral("나"), {}, QStringLiteral("나"), false},
        {"stored name is not here", QStringLiteral("민수"), {}, std::nullopt, true},
        {"no case folding or trimming", QStringLiteral(" 나"), {}, std::nullopt, true},
        {"none chosen although the stored name is here", QStringLiteral("나"), QString(), std::nullopt,
         false},
        {"another participant chosen", QStringLiteral("민수"), QStringLiteral("엄마"), QStringLiteral("엄마"),
         false},
    };
    for (const Case& c : cases) {
        ChatPDFSheet sheet(family, QStringLiteral("/x/a.txt"), QStringLiteral("/x"), c.stored, {});
        if (c.chosen)
            sheet.setSelectedOwnName(c.chosen->isEmpty() ? std::nullopt : c.chosen);
        EXPECT_EQ(sheet.selectedOwnName(), c.selected) << c.label;
        EXPECT_EQ(sheet.showsNameWarning(), c.warning) << c.label;
        auto* warning = child<QLabel>(&sheet, "own-name-warning");
        EXPECT_EQ(!warning->isHidden(), c.warning) << c.label;
        if (c.warning)
            EXPECT_TRUE(warning->text().contains(QStringLiteral("‘") + c.stored + QStringLiteral("’")))
                << c.label;
        auto* picker = child<QComboBox>(&sheet, "own-name-picker");
        EXPECT_EQ(picker->currentText(), c.selected.value_or(QStringLiteral("본인 표시 없음"))) << c.label;
    }

    // Only notices: nothing to choose, no preview, no warning, and the counts read 0.
    ChatTranscript notices;
    notices.title = QStringLiteral("가족");
    notices.entries.push_back(ChatTranscript::SystemNotice{QStringLiteral("엄마님이 들어왔습니다.")});
    // A stored name that matches nobody would normally warn, but with no participants there is
    // nothing to choose, so the warning stays away.
    ChatPDFSheet empty(notices, QStringLiteral("/x/a.txt"), QStringLiteral("/x"), QStringLiteral("나"), {});
    EXPECT_FALSE(child<QComboBox>(&empty, "own-name-picker")->isEnabled());
    EXPECT_EQ(child<QWidget>(&empty, "pdf-sheet-preview"), nullptr);
    EXPECT_FALSE(empty.showsNameWarning());
    EXPECT_EQ(child<QLabel>(&empty, "pdf-sheet-counts")->text(), QStringLiteral("메시지 0개 · 참여자 0명"));

    // The sheet's title is read as a heading.
    QAccessibleInterface* heading =
        QAccessible::queryAccessibleInterface(child<QWidget>(&empty, "pdf-sheet-heading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("채팅 PDF 만들기"));
}

TEST(ChatPDFSheetTest, PreviewShowsTheOtherPartyFirstAndTheOwnMessageOnTheRight) {
    const Message me = said(QStringLiteral("나"), QStringLiteral("먼저"));
    const Message mom = said(QStringLiteral("엄마"), QStringLiteral("응"));
    // Has no text; the single-bubble check at the end of this test uses it.
    const Message dad = said(QStringLiteral("아빠"), QString());
    struct Case {
        const char* label;
        std::vector<Message> messages;
        std::optional<QString> own;
        std::vector<std::pair<QString, bool>> expected; // sender, mine
    };
    // At most two messages are shown. With an own name that writes, another person's first message
    // comes before the own one: me, mom, dad becomes mom, then me. If the own name never writes,
    // two others fill the places; with no own name the file's order stands and nobody is marked as
    // mine. Someone writing only to themselves gets one bubble, not two.
    const Case cases[] = {
        {"own message first in the file",
         {me, mom, dad},
         QStringLiteral("나"),
         {{"엄마", false}, {"나", true}}},
        {"only the own name writes", {me, me}, QStringLiteral("나"), {{"나", true}}},
        {"chosen name never writes",
         {mom, dad, mom},
         QStringLiteral("나"),
         {{"엄마", false}, {"아빠", false}}},
        {"no own name", {me, mom, dad}, std::nullopt, {{"나", false}, {"엄마", false}}},
        {"a single message", {dad}, std::nullopt, {{"아빠", false}}},
    };
    for (const Case& c : cases) {
        const auto shown = ChatPDFSheet::previewMessages(conversation(c.messages), c.own);
        ASSERT_EQ(shown.size(), c.expected.size()) << c.label;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].first.name, c.expected[i].first) << c.label;
            EXPECT_EQ(shown[i].second, c.expected[i].second) << c.label;
        }
    }
    // An empty text shows a bubble holding a single space.
    ChatPDFSheet sheet(conversation({dad}), QStringLiteral("/x/a.txt"), QStringLiteral("/x"), QString(), {});
    const QList<QWidget*> bubbles =
        child<QWidget>(&sheet, "pdf-sheet-preview")->findChildren<QWidget*>(QStringLiteral("preview-bubble"));
    ASSERT_EQ(bubbles.size(), 1);
    EXPECT_EQ(bubbles.first()->property("shownText").toString(), QStringLiteral(" "));
    EXPECT_FALSE(bubbles.first()->property("mine").toBool());
}

TEST(ChatPDFSheetTest, PreviewBubblesKeepTheMessagesLineBreaksInAtMostTwoLines) {
    QFont font = QApplication::font();
    // The metrics must come from the same font that is passed to bubbleLines, or the width checks
    // would measure something else.
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    const int width = 200;
    const QString longLine =
        QStringLiteral("이번 주말에 다들 시간 돼? 할머니 댁에 같이 가자. 토요일 두 시에 출발하면 "
                       "저녁 전에 도착할 수 있을 거야. 올 때 과일 좀 사 와.");
    // An ellipsis means that visible text was left out. Three lines turn the second into its text
    // plus an ellipsis, while blank lines after the second add nothing. A Windows break counts as
    // one break, and an empty first line still takes one of the two places.
    const struct {
        const char* label;
        QString text;
        QStringList lines; // empty: checked by shape below
    } cases[] = {
        {"one short line", QStringLiteral("안녕"), {QStringLiteral("안녕")}},
        {"a line break",
         QStringLiteral("안녕, \"친구\"\n둘째 줄"),
         {QStringLiteral("안녕, \"친구\""), QStringLiteral("둘째 줄")}},
        {"a Windows line break",
         QStringLiteral("안녕\r\n둘째 줄"),
         {QStringLiteral("안녕"), QStringLiteral("둘째 줄")}},
        {"three lines", QStringLiteral("하나\n둘\n셋"), {QStringLiteral("하나"), QStringLiteral("둘…")}},
        {"only blank lines after the second",
         QStringLiteral("하나\n둘\n \n"),
         {QStringLiteral("하나"), QStringLiteral("둘")}},
        {"an empty first line", QStringLiteral("\n둘째 줄"), {QString(), QStringLiteral("둘째 줄")}},
        {"a long line wraps and is cut", longLine, {}},
    };
    for (const auto& c : cases) {
        const QStringList lines = ChatPDFSheet::bubbleLines(c.text, font, width);
        if (!c.lines.isEmpty()) {
            EXPECT_EQ(lines, c.lines) << c.label;
            continue;
        }
        ASSERT_EQ(lines.size(), 2) << c.label;
        // Trimmed because a wrapped line can end in the space at which it was broken.
        EXPECT_TRUE(longLine.startsWith(lines[0].trimmed())) << c.label;
        EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << c.label;
        // A trailing space may hang over the edge without being seen, so only the trimmed line has
        // to fit the width.
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), width) << c.label;
    }

    // A message of megabytes with no break opportunity (a pasted key) shows the same two lines as its
    // beginning does, and at once: the sheet lays its preview out on every paint.
    QString pasted;
    // Each pass adds 16 characters without a space, so 125,000 passes reach 2,000,000.
    for (int i = 0; pasted.size() < 2'000'000; ++i)
        pasted += QStringLiteral("Ab3xQ9kLm2Zp7Rt%1").arg(i % 10);
    QElapsedTimer clock;
    clock.start();
    const QStringList pastedLines = ChatPDFSheet::bubbleLines(pasted, font, width);
    // Read before the comparison below, so only the call on the full text is timed.
    const qint64 elapsed = clock.elapsed();
    // 500 characters are ample: two lines of 200 pixels offer 400 pixels, less than one per
    // character. Both calls therefore cut inside the same beginning.
    EXPECT_EQ(pastedLines, ChatPDFSheet::bubbleLines(pasted.left(500), font, width));
    EXPECT_LT(elapsed, 500);

    // In the sheet, the message with a line break takes two lines: its bubble is taller than a one-line one.
    ChatPDFSheet sheet(conversation({said(QStringLiteral("엄마"), QStringLiteral("안녕, \"친구\"\n둘째 줄")),
                                     said(QStringLiteral("나"), QStringLiteral("응"))}),
                       QStringLiteral("/x/a.txt"), QStringLiteral("/x"), QStringLiteral("나"), {});
    const QList<QWidget*> bubbles =
        child<QWidget>(&sheet, "pdf-sheet-preview")->findChildren<QWidget*>(QStringLiteral("preview-bubble"));
    ASSERT_EQ(bubbles.size(), 2);
    const int lineSpacing = QFontMetrics(font).lineSpacing();
    // Both bubbles are measured at the same width, so the difference is the extra line of text; 2
    // pixels are allowed for rounding.
    EXPECT_GE(bubbles[0]->heightForWidth(219) - bubbles[1]->heightForWidth(219), lineSpacing - 2);
}

// `piece` repeated to `length` units at least.
QString repeated(const QString& piece, qsizetype length) {
    // Whole pieces only, so a multi-unit character is never split: a 17-unit piece asked for
    // 1,000,000 units gives 58,824 pieces, or 1,000,008 units. piece must not be empty, or the
    // loop would not end.
    QString text;
    text.reserve(length + piece.size());
    while (text.size() < length)
        text += piece;
    return text;
}

TEST(ChatPDFSheetTest, AVeryLongMessageShowsItsBeginningCutWhole) {
    QFont font = QApplication::font();
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    const int width = 200;
    const QString ellipsis(QChar(0x2026));
    const QString words = QStringLiteral("이번 주말에 할머니 댁에 같이 가자 weekend trip ");
    // The texts vary what counts as one character: emoji joined into one sign, letters with
    // combining marks, syllables spelled in jamo, signs without width, and a single letter under
    // endless marks. Each is far longer than two lines, so every result must end in an ellipsis.
    const struct {
        const char* label;
        QString text;
    } cases[] = {
        {"words", repeated(words, 1'000'000)},
        {"emoji sequences", repeated(QStringLiteral("👨‍👩‍👧‍👦🇰🇷😊 "), 1'000'000)},
        {"letters with marks", repeated(QStringLiteral("e\u0301a\u0300 한\u0301 "), 1'000'000)},
        {"old Hangul in jamo", repeated(QStringLiteral("\u1112\u1161\u11ab\u1100\u1173\u11af "), 1'000'000)},
        // Nothing of width: the beginning holds no two lines' worth, and yet the text goes on.
        {"zero-width spaces", repeated(QStringLiteral("\u200b"), 1'000'000) + QStringLiteral("끝")},
        // One character as long as the text: cut it, but never inside a surrogate pair.
        {"one letter under marks beyond the plane",
         QStringLiteral("a") + repeated(QStringLiteral("\U0001D165"), 1'000'000)},
        {"line breaks far on",
         words + QStringLiteral("\n") + repeated(words, 1'000'000) + QStringLiteral("\n끝")},
    };
    for (const auto& c : cases) {
        const QStringList lines = ChatPDFSheet::bubbleLines(c.text, font, width);
        // One line is accepted as well as two, because text without width may not fill the first.
        ASSERT_FALSE(lines.isEmpty()) << c.label;
        EXPECT_LE(lines.size(), 2) << c.label;
        EXPECT_TRUE(lines.last().endsWith(ellipsis)) << c.label;
        QString shown;
        for (const QString& line : lines) {
            // Fails on half a surrogate pair, which is what a cut in the middle of a character
            // beyond the basic plane leaves behind.
            EXPECT_TRUE(line.isValidUtf16()) << c.label;
            EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), width) << c.label;
            shown += line;
        }
        // The ellipsis is a single UTF-16 unit, so removing one unit leaves only text taken from
        // the message.
        shown.chop(1);
        // What is shown must be a prefix of the message. The lines come back without their breaks,
        // so those are removed here too; 10,000 units are enough to compare, and the minimum keeps
        // first() within the text.
        QString flat = c.text.first(std::min<qsizetype>(c.text.size(), 10'000));
        flat.remove(QLatin1Char('\n'));
        EXPECT_TRUE(flat.startsWith(shown)) << c.label;
        // What more follows changes nothing.
        EXPECT_EQ(ChatPDFSheet::bubbleLines(c.text + repeated(words, 1'000), font, width), lines) << c.label;
    }
    // Text that wraps in its beginning shows two lines at the width, the last cut where a character ends.
    const QStringList wrapped = ChatPDFSheet::bubbleLines(cases[1].text, font, width);
    ASSERT_EQ(wrapped.size(), 2);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, cases[1].text.first(2000));
    // The emoji text has no line breaks, so the two lengths add up to an offset in the message,
    // less 1 for the ellipsis. Lines of 20 and 18 units, for example, end at position 37.
    characters.setPosition(wrapped[0].size() + wrapped[1].size() - 1);
    EXPECT_TRUE(characters.isAtBoundary());
}

TEST(ChatPDFSheetTest, AVeryLongFirstMessageOpensAndRepaintsTheSheetAtOnce) {
    const QString book = repeated(
        QStringLiteral("이번 주말에 👨‍👩‍👧‍👦 할머니 댁에 😊 weekend trip "),
        1'000'000);
    QWidget window;
    window.show();
    QElapsedTimer clock;
    clock.start();
    auto* sheet = new ChatPDFSheet(
        conversation({said(QStringLiteral("엄마"), book), said(QStringLiteral("나"), QStringLiteral("응"))}),
        QStringLiteral("/x/a.txt"), QStringLiteral("/x"), QStringLiteral("나"), {}, &window);
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QWidget* drawn = sheet;
    for (int i = 0; i < 3; ++i)
        drawn->repaint();
    // Changing the own name changes which bubble is mine, so the time limit covers a refreshed
    // preview as well as a plain repaint.
    sheet->setSelectedOwnName(std::nullopt);
    drawn->repaint();
    sheet->setSelectedOwnName(QStringLiteral("나"));
    drawn->repaint();
    // Laying out the whole line takes seconds each time; its beginning takes a moment, even under sanitizers.
    EXPECT_LT(clock.elapsed(), 2000);

    const QList<QWidget*> bubbles =
        child<QWidget>(sheet, "pdf-sheet-preview")->findChildren<QWidget*>(QStringLiteral("preview-bubble"));
    ASSERT_EQ(bubbles.size(), 2);
    // A reader of the screen hears the sender and the message's beginning, cut where a character ends.
    const QString heard = bubbles[0]->accessibleName();
    EXPECT_TRUE(heard.startsWith(QStringLiteral("엄마 ") + book.first(100)))
        << heard.first(100).toStdString();
    EXPECT_TRUE(heard.endsWith(QChar(0x2026)));
    // The start is compared above and the length is bounded here, so neither an empty name nor the
    // whole million-unit message would pass. The short reply below is read out in full, without an
    // ellipsis.
    EXPECT_LT(heard.size(), 2000);
    EXPECT_TRUE(heard.isValidUtf16());
    EXPECT_EQ(bubbles[1]->accessibleName(), QStringLiteral("나 응"));
    delete sheet;
}

TEST(ChatPDFSheetTest, ExportsInTheBackgroundAndCannotBeDismissedWhileWriting) {
    std::vector<Message> many;
    // More than a thousand messages make the count need its thousands separator: 1204 must read
    // 1,204. Two alternating senders give the 2 participants.
    for (int i = 0; i < 1204; ++i)
        many.push_back(said(i % 2 ? QStringLiteral("엄마") : QStringLiteral("나"), QStringLiteral("안녕")));
    GatedExport gated;
    // Declared before window, so it is destroyed after it. The sheet is a child of window and
    // keeps a pointer to this desktop.
    RecordingDesktop desktop;
    QWidget window;
    window.show();
    auto* sheet = new ChatPDFSheet(conversation(many), QStringLiteral("/x/a.txt"), QStringLiteral("/x"),
                                   QStringLiteral("나"), {}, &window);
    sheet->setExporter(gated.exporter());
    sheet->setDesktop(&desktop);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    EXPECT_EQ(child<QLabel>(sheet, "pdf-sheet-counts")->text(),
              QStringLiteral("메시지 1,204개 · 참여자 2명"));

    // Photos off hides the time matching but keeps its value.
    child<QCheckBox>(sheet, "match-photo-times")->setChecked(true);
    child<QCheckBox>(sheet, "include-photos")->setChecked(false);
    EXPECT_TRUE(child<QCheckBox>(sheet, "match-photo-times")->isHidden());
    EXPECT_TRUE(sheet->attachments().matchPhotoTimes);
    child<QCheckBox>(sheet, "include-photos")->setChecked(true);

    // Return starts the export. The gate has no permit yet, so the phase cannot move past Writing
    // until the test allows it, and the checks below do not race with the export.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(std::holds_alternative<ChatPDFSheet::Writing>(sheet->phase()));
    EXPECT_FALSE(child<QPushButton>(sheet, "pdf-sheet-export")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(sheet, "pdf-sheet-cancel")->isEnabled());
    EXPECT_FALSE(child<QWidget>(sheet, "pdf-sheet-progress")->isHidden());
    auto* spinner = child<QWidget>(sheet, "pdf-sheet-progress")->findChild<ProgressSpinner*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());
    // Escape, a second Return and close() each have to be ignored while writing. A second start
    // would also raise calls above 1, which is checked after the gate opens.
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTest::keyClick(sheet, Qt::Key_Return);
    sheet->close();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(std::holds_alternative<ChatPDFSheet::Writing>(sheet->phase()));

    // A single permit is enough, because only one run may be waiting.
    gated.gate->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<ChatPDFSheet::Saved>(sheet->phase()); }));
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_EQ(gated.calls->load(), 1) << "a second start while writing did nothing";
    EXPECT_EQ(child<QLabel>(sheet, "saved-folder")->text(), QStringLiteral("가족"));
    // The result carries 3 photos, 2 files and 1 unmatched item, so the line about unmatched ones
    // shows too.
    EXPECT_EQ(child<QLabel>(sheet, "saved-counts")->text(), QStringLiteral("사진 3개 · 파일 2개"));
    EXPECT_FALSE(child<QLabel>(sheet, "saved-unmatched")->isHidden());

    child<QPushButton>(sheet, "pdf-sheet-open-folder")->click();
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened.first(), QUrl::fromLocalFile(QStringLiteral("/x/Quillary/가족")));
    EXPECT_TRUE(sheet->isVisible());

    // The default application refuses the PDF: the sheet stays; once it opens it, the sheet closes.
    desktop.answer = false;
    // This result has no attachment links, so the PDF goes to the desktop; the last test in this
    // file covers the other way.
    child<QPushButton>(sheet, "pdf-sheet-open-pdf")->click();
    EXPECT_TRUE(sheet->isVisible());
    desktop.answer = true;
    child<QPushButton>(sheet, "pdf-sheet-open-pdf")->click();
    EXPECT_FALSE(sheet->isVisible());
}

// The application quits while the PDF is written: the sheet goes with the main window, and the export it
// started stops instead of running to its end.
TEST(ChatPDFSheetTest, TheExportStopsWhenTheSheetGoes) {
    // Shared with the exporter, which may still be running on its own thread after the sheet is
    // deleted.
    auto stopped = std::make_shared<QSemaphore>();
    auto* sheet =
        new ChatPDFSheet(conversation({said(QStringLiteral("엄마"), QStringLiteral("밥 먹자"))}),
                         QStringLiteral("/x/a.txt"), QStringLiteral("/x"), QStringLiteral("나"), {});
    sheet->setExporter([stopped](const ChatTranscript&, const std::optional<QString>&, const QString&,
                                 const QString&, const ChatExport::Options&,
                                 const CancelToken& cancel) -> ChatExport::Result {
        // Bounds the thread if no cancellation ever comes. It is longer than the 10 seconds the
        // test waits below, so the test fails first instead of hanging.
        QDeadlineTimer deadline(20000);
        while (!cancel.isCancelled() && !deadline.hasExpired())
            QThread::msleep(1);
        // Signals only when cancellation was really seen, and before check(), which may leave by
        // an exception. Running into the deadline gives no permit.
        if (cancel.isCancelled())
            stopped->release();
        cancel.check();
        throw TranscriptError(TranscriptError::Kind::writeFailed);
    });
    sheet->save();
    ASSERT_TRUE(std::holds_alternative<ChatPDFSheet::Writing>(sheet->phase()));
    // Deleted in the Writing phase, where a user could not close it; the destructor must cancel
    // the token handed to the exporter.
    delete sheet;
    EXPECT_TRUE(stopped->tryAcquire(1, 10000));
}

TEST(ChatPDFSheetTest, AFailedExportShowsItsMessageAndCanBeTriedAgain) {
    GatedExport failing;
    // Has to be set before exporter() is called, since the flag is copied there.
    failing.fail = true;
    ChatPDFSheet sheet(conversation({said(QStringLiteral("나"), QStringLiteral("a"))}),
                       QStringLiteral("/x/a.txt"), QStringLiteral("/x"), QStringLiteral("나"), {});
    sheet.setExporter(failing.exporter());
    // The permit is given in advance, so the export runs straight through to its failure.
    failing.gate->release();
    sheet.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<ChatPDFSheet::Failed>(sheet.phase()); }));
    EXPECT_EQ(child<QLabel>(&sheet, "pdf-sheet-error")->text(), QStringLiteral("채팅 PDF를 만들 수 없어요."));
    auto* symbol = child<QLabel>(&sheet, "error-symbol");
    ASSERT_NE(symbol, nullptr);
    // The sheet is never shown in this test, so isVisible() would be false for all its children;
    // isVisibleTo tells whether the label would appear along with the sheet.
    EXPECT_TRUE(symbol->isVisibleTo(&sheet));
    EXPECT_FALSE(symbol->pixmap().isNull());
    // A failure leaves the sheet ready for another attempt, with the chosen name kept.
    EXPECT_TRUE(child<QPushButton>(&sheet, "pdf-sheet-export")->isEnabled());
    EXPECT_EQ(sheet.selectedOwnName(), QStringLiteral("나"));

    // Both kinds of attachment off: the saved pane shows no counts whatever the result holds. A room folder
    // with a very long name is cut in the middle on one line and leaves the sheet at its width.
    GatedExport linked;
    linked.result.hasAttachmentLinks = true;
    // The phrase has 12 characters, so the name is 20 × 12 + 1 = 241 long, too much for one line.
    // Its distinct ending shows that the cut is in the middle.
    const QString longName = QStringLiteral("아주 긴 채팅방 이름 ").repeated(20) + QStringLiteral("끝");
    linked.result.folder = QStringLiteral("/x/Quillary/") + longName;
    sheet.setExporter(linked.exporter());
    // Unticked before saving; the result still reports 3, 2 and 1, so the hidden labels follow the
    // options and not the numbers.
    child<QCheckBox>(&sheet, "include-photos")->setChecked(false);
    child<QCheckBox>(&sheet, "include-files")->setChecked(false);
    linked.gate->release();
    sheet.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<ChatPDFSheet::Saved>(sheet.phase()); }));
    EXPECT_TRUE(child<QLabel>(&sheet, "saved-counts")->isHidden());
    EXPECT_TRUE(child<QLabel>(&sheet, "saved-unmatched")->isHidden());
    EXPECT_TRUE(child<QLabel>(&sheet, "pdf-sheet-error")->isHidden());
    EXPECT_FALSE(child<QLabel>(&sheet, "error-symbol")->isVisibleTo(&sheet));
    auto* folder = child<QLabel>(&sheet, "saved-folder");
    EXPECT_TRUE(folder->text().startsWith(QStringLiteral("아주 긴")));
    EXPECT_TRUE(folder->text().endsWith(QStringLiteral("끝")));
    EXPECT_TRUE(folder->text().contains(QChar(0x2026)));
    // The label shows a shortened name, so the tool tip has to carry the full path.
    EXPECT_EQ(folder->toolTip(), linked.result.folder);
    // Applies any pending layout now, because a sheet that is not shown gets no layout pass of its
    // own before the width is read.
    sheet.layout()->activate();
    EXPECT_EQ(sheet.width(), 584);
}

// A result with attachment links goes to the callback given to the constructor, with the path of
// the PDF, and the desktop is not asked at all.
TEST(ChatPDFSheetTest, APdfWithFileLinksOpensInTheApplicationsWindow) {
    GatedExport linked;
    linked.result.hasAttachmentLinks = true;
    RecordingDesktop desktop;
    QStringList windows;
    QWidget window;
    window.show();
    auto* sheet = new ChatPDFSheet(
        conversation({said(QStringLiteral("나"), QStringLiteral("a"))}), QStringLiteral("/x/a.txt"),
        QStringLiteral("/x"), QStringLiteral("나"), [&](const QString& pdf) { windows.append(pdf); },
        &window);
    sheet->setExporter(linked.exporter());
    sheet->setDesktop(&desktop);
    sheet->open();
    linked.gate->release();
    sheet->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<ChatPDFSheet::Saved>(sheet->phase()); }));
    // In the Saved phase Return opens the PDF; the same key started the export in the test of the
    // writing phase.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_EQ(windows, QStringList{linked.result.pdf});
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_FALSE(sheet->isVisible());
}

} // namespace
