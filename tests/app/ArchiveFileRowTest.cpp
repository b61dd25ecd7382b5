#include "archive/ArchiveFileRow.h"

#include "appmodel/Desktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>

namespace {

struct RecordingDesktop : Desktop {
    QList<QUrl> opened;
    QStringList revealed;
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    void reveal(const QString& path) override { revealed.append(path); }
};

// The lines `text` takes when wrapped at `width`, breaking inside words where it must, as the label does.
int wrappedLines(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

SavedTranscript saved(std::optional<QDateTime> at, int sequence) {
    SavedTranscript t;
    t.path = QStringLiteral("/export/가족_2024-05-07_150400.txt");
    t.title = QStringLiteral("가족");
    t.savedAt = at;
    t.sequence = sequence;
    return t;
}

TEST(ArchiveFileRowTest, TheSavedColumnShowsDateTimeAndOrdinalOnlyWithASaveTime) {
    const QDateTime at(QDate(2024, 5, 7), QTime(15, 4));
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    const QLocale american(QLocale::English, QLocale::UnitedStates);
    struct Case {
        const char* label;
        std::optional<QDateTime> at;
        int sequence;
        QLocale locale;
        QStringList lines;
    };
    const Case cases[] = {
        {"no save time, even from the second save", std::nullopt, 2, korean, {"저장 시간 정보 없음"}},
        {"first save", at, 1, korean, {"2024. 05. 07.", "오후 3:04"}},
        {"second save of the same second", at, 2, korean, {"2024. 05. 07.", "오후 3:04 · 2번째"}},
        {"the locale's order and day period", at, 3, american, {"05/07/2024", "3:04 PM · 3번째"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArchiveFileRow::savedLines(saved(c.at, c.sequence), c.locale), c.lines) << c.label;
}

TEST(ArchiveFileRowTest, BusyStopsOnlyMakingAPdfAndTheFolderButtonAlwaysShowsTheFile) {
    RecordingDesktop desktop;
    int made = 0;
    ArchiveFileRow row(
        saved(std::nullopt, 1), true, [&] { ++made; }, desktop);
    auto* pdf = row.findChild<QPushButton*>(QStringLiteral("archive-row-pdf"));
    auto* reveal = row.findChild<QPushButton*>(QStringLiteral("archive-row-reveal"));
    ASSERT_NE(pdf, nullptr);
    ASSERT_NE(reveal, nullptr);
    EXPECT_FALSE(pdf->isEnabled());
    pdf->click();
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(reveal->isEnabled());
    reveal->click();
    EXPECT_EQ(desktop.revealed, QStringList{row.transcript().path});
    EXPECT_TRUE(desktop.opened.isEmpty());

    row.setBusy(false);
    pdf->click();
    EXPECT_EQ(made, 1);
}

TEST(ArchiveFileRowTest, ALongTitleIsCutInItsMiddleAndTheRowLightsUpUnderThePointer) {
    RecordingDesktop desktop;
    SavedTranscript t = saved(std::nullopt, 1);
    t.title =
        QStringLiteral("처음 ") + QStringLiteral("아주 긴 채팅방 이름 ").repeated(30) + QStringLiteral("끝");
    ArchiveFileRow row(
        t, false, [] {}, desktop);
    row.resize(700, 80);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    auto* title = row.findChild<QLabel*>(QStringLiteral("archive-row-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->text().startsWith(QStringLiteral("처음 ")));
    EXPECT_TRUE(title->text().endsWith(QStringLiteral("끝")));
    EXPECT_TRUE(title->text().contains(QChar(0x2026)));
    // As the label lays it out: no taller than two lines of Hangul.
    QLabel twoLines(QStringLiteral("가\n가"));
    twoLines.setFont(title->font());
    twoLines.setWordWrap(true);
    EXPECT_LE(title->heightForWidth(title->width()), twoLines.heightForWidth(title->width()));
    EXPECT_EQ(wrappedLines(title->text(), title->font(), title->width()), 2);
    EXPECT_EQ(title->toolTip(), QStringLiteral("가족_2024-05-07_150400.txt"));

    // A title that wraps onto exactly two lines stays whole.
    QString fits;
    while (wrappedLines(fits + QStringLiteral("가족 여행"), title->font(), title->width()) < 2)
        fits += QStringLiteral("가족 여행 ");
    fits += QStringLiteral("가족 여행");
    t.title = fits;
    ArchiveFileRow whole(
        t, false, [] {}, desktop);
    whole.resize(700, 80);
    whole.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&whole));
    auto* wholeTitle = whole.findChild<QLabel*>(QStringLiteral("archive-row-title"));
    ASSERT_EQ(wholeTitle->width(), title->width());
    EXPECT_EQ(wholeTitle->text(), fits);

    // Long words waste the end of each line: the cut still leaves two lines.
    QString word;
    while (QFontMetrics(title->font()).horizontalAdvance(word) < title->width() * 3 / 5)
        word += QLatin1Char('w');
    t.title = (word + QLatin1Char(' ')).repeated(6).trimmed();
    ArchiveFileRow words(
        t, false, [] {}, desktop);
    words.resize(700, 80);
    words.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&words));
    auto* wordsTitle = words.findChild<QLabel*>(QStringLiteral("archive-row-title"));
    EXPECT_TRUE(wordsTitle->text().contains(QChar(0x2026)));
    EXPECT_LE(wordsTitle->heightForWidth(wordsTitle->width()), twoLines.heightForWidth(title->width()));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.hovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    EXPECT_FALSE(row.hovered());
}

} // namespace
