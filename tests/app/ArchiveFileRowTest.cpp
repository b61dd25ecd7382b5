#include "archive/ArchiveFileRow.h"

#include "Desktop.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QPushButton>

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

SavedTranscript saved(std::optional<QDateTime> at, int sequence) {
    SavedTranscript t;
    t.url = QStringLiteral("/export/가족_2024-05-07_150400.txt");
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
    EXPECT_EQ(desktop.revealed, QStringList{row.transcript().url});
    EXPECT_TRUE(desktop.opened.isEmpty());

    row.setBusy(false);
    pdf->click();
    EXPECT_EQ(made, 1);
}

} // namespace
