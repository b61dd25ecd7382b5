#include "appmodel/Desktop.h"
#include "appmodel/archive/ArchiveModel.h"
#include "appmodel/archive/TranscriptOpener.h"
#include "archive/ArchiveFileList.h"
#include "archive/SavedTranscriptsPane.h"

#include "TemporaryBoard.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QToolTip>
#include <QWheelEvent>

namespace {

using Part = ArchiveFileList::Part;

struct RecordingDesktop : Desktop {
    QList<QUrl> opened;
    QStringList revealed;
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    void reveal(const QString& path) override { revealed.append(path); }
};

// The lines `text` takes when wrapped at `width`, breaking inside words where it must, as the row does.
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

// Eighteen transcripts of as many rooms, one a day, newest first: more than the list shows at once.
QList<SavedTranscript> manyRooms() {
    QList<SavedTranscript> transcripts;
    for (int day = 18; day >= 1; --day) {
        SavedTranscript t = saved(std::nullopt, 1);
        t.title = QStringLiteral("방 %1").arg(day);
        t.path =
            QStringLiteral("/export/방 %1_2024-03-%2_153000.txt").arg(day).arg(day, 2, 10, QLatin1Char('0'));
        transcripts.append(t);
    }
    return transcripts;
}

// The archive pane of a board of its own, 700 wide, showing the transcripts it is given as the listing.
struct ShownRows {
    fixtures::TemporaryBoard temp;
    RoomBoardModel& board = temp.board;
    RecordingDesktop desktop;
    TranscriptOpener opener{board.archive, board.window};
    SavedTranscriptsPane pane{board.rooms, board.archive, board.window, opener, desktop};

    explicit ShownRows(const QList<SavedTranscript>& transcripts) {
        show(transcripts);
        pane.resize(700, 420);
        pane.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&pane));
    }
    void show(const QList<SavedTranscript>& transcripts) {
        board.archive.setExportListing(ExportListing{board.archive.exportFolder(), transcripts, false});
        QCoreApplication::processEvents();
    }
    ArchiveFileList* list() const { return pane.list(); }
    void click(int row, Part part) {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->partRect(row, part).center());
    }
    QString title(int row) const {
        const QModelIndex index = pane.model()->index(row);
        return list()->rowDelegate()->shownTitle(list(), list()->visualRect(index), index);
    }
    int titleWidth(int row) const { return list()->partRect(row, Part::title).width(); }
    QFont titleFont() const { return ArchiveFileRowDelegate::titleFont(list()); }
    // The tooltip the pointer gets over `at`, as the person reads it.
    QString toolTipAt(const QPoint& at) {
        QHelpEvent event(QEvent::ToolTip, at, list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list()->viewport(), &event);
        if (!QToolTip::isVisible())
            return {};
        const QString text = QToolTip::text();
        return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    }
};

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
        EXPECT_EQ(ArchiveModel::savedLines(saved(c.at, c.sequence), c.locale), c.lines) << c.label;
}

TEST(ArchiveFileRowTest, BusyStopsOnlyMakingAPdfAndTheFolderButtonAlwaysShowsTheFile) {
    ShownRows shown({saved(std::nullopt, 1)});
    int made = 0;
    QObject::connect(shown.list(), &ArchiveFileList::makePdfRequested, [&] { ++made; });
    // A transcript being read keeps the window busy.
    shown.board.archive.setReadingTranscript(true);
    const QModelIndex row = shown.pane.model()->index(0);
    EXPECT_FALSE(row.data(ArchiveModel::MakesPdfRole).toBool());
    shown.click(0, Part::pdf);
    EXPECT_EQ(made, 0);
    shown.click(0, Part::reveal);
    EXPECT_EQ(shown.desktop.revealed, QStringList{shown.pane.model()->transcript(0).path});
    EXPECT_TRUE(shown.desktop.opened.isEmpty());

    shown.board.archive.setReadingTranscript(false);
    shown.click(0, Part::pdf);
    EXPECT_EQ(made, 1);
}

TEST(ArchiveFileRowTest, ALongTitleIsCutInItsMiddleAndTheRowLightsUpUnderThePointer) {
    SavedTranscript t = saved(std::nullopt, 1);
    t.title =
        QStringLiteral("처음 ") + QStringLiteral("아주 긴 채팅방 이름 ").repeated(30) + QStringLiteral("끝");
    ShownRows shown({t});
    const QString title = shown.title(0);
    const int width = shown.titleWidth(0);
    const QFont font = shown.titleFont();
    EXPECT_TRUE(title.startsWith(QStringLiteral("처음 ")));
    EXPECT_TRUE(title.endsWith(QStringLiteral("끝")));
    EXPECT_TRUE(title.contains(QChar(0x2026)));
    // As a label lays it out: no taller than two lines of Hangul.
    QLabel twoLines(QStringLiteral("가\n가"));
    twoLines.setFont(font);
    twoLines.setWordWrap(true);
    QLabel shownTitle(title);
    shownTitle.setFont(font);
    shownTitle.setWordWrap(true);
    EXPECT_LE(shownTitle.heightForWidth(width), twoLines.heightForWidth(width));
    EXPECT_EQ(wrappedLines(title, font, width), 2);
    EXPECT_EQ(shown.toolTipAt(shown.list()->partRect(0, Part::title).center()),
              QStringLiteral("가족_2024-05-07_150400.txt"));

    // A title that wraps onto exactly two lines stays whole.
    QString fits;
    while (wrappedLines(fits + QStringLiteral("가족 여행"), font, width) < 2)
        fits += QStringLiteral("가족 여행 ");
    fits += QStringLiteral("가족 여행");
    t.title = fits;
    shown.show({t});
    ASSERT_EQ(shown.titleWidth(0), width);
    EXPECT_EQ(shown.title(0), fits);

    // Long words waste the end of each line: the cut still leaves two lines.
    QString word;
    while (QFontMetrics(font).horizontalAdvance(word) < width * 3 / 5)
        word += QLatin1Char('w');
    t.title = (word + QLatin1Char(' ')).repeated(6).trimmed();
    shown.show({t});
    const QString words = shown.title(0);
    EXPECT_TRUE(words.contains(QChar(0x2026)));
    QLabel wordsTitle(words);
    wordsTitle.setFont(font);
    wordsTitle.setWordWrap(true);
    EXPECT_LE(wordsTitle.heightForWidth(width), twoLines.heightForWidth(width));
    EXPECT_LE(wrappedLines(words, font, width), 2);

    // One row lights up at a time, and none once the pointer leaves the list.
    SavedTranscript second = saved(std::nullopt, 1);
    second.path = QStringLiteral("/export/가족_2024-05-06_150400.txt");
    shown.show({t, second});
    QWidget* viewport = shown.list()->viewport();
    QTest::mouseMove(viewport, shown.list()->partRect(0, Part::title).center());
    EXPECT_EQ(shown.list()->hoveredRow(), 0);
    QTest::mouseMove(viewport, shown.list()->partRect(1, Part::title).center());
    EXPECT_EQ(shown.list()->hoveredRow(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    EXPECT_EQ(shown.list()->hoveredRow(), -1);
}

// Names come from files and from the messenger: they are shown as the text they are, never as markup.
TEST(ArchiveFileRowTest, TitlesAndFileNamesThatLookLikeMarkupShowAsWritten) {
    SavedTranscript t = saved(std::nullopt, 1);
    t.title = QStringLiteral("<img src=\"https://example.com/x.png\"><b>가족</b>");
    t.path = QStringLiteral("/export/<b>굵게<b> & <img src=x>_2024-05-07_150400.txt");
    ShownRows shown({t});
    EXPECT_EQ(shown.title(0), t.title);
    EXPECT_EQ(shown.toolTipAt(shown.list()->partRect(0, Part::title).center()),
              QStringLiteral("<b>굵게<b> & <img src=x>_2024-05-07_150400.txt"));
    EXPECT_EQ(shown.toolTipAt(shown.list()->partRect(0, Part::reveal).center()),
              ArchiveFileRowDelegate::revealTitle);
}

// Assistive technology reads each drawn row as an item named by its title, holding the two named buttons,
// and can press them.
TEST(ArchiveFileRowTest, AssistiveTechnologyReadsTheRowsAndPressesTheirButtons) {
    const QDateTime at(QDate(2024, 5, 7), QTime(15, 4), Qt::UTC);
    ShownRows shown({saved(at, 2)});
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(shown.list());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 1);
    QAccessibleInterface* row = list->child(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("가족"));
    EXPECT_EQ(row->text(QAccessible::Description),
              ArchiveModel::savedLines(shown.pane.model()->transcript(0)).join(QLatin1Char(' ')));
    EXPECT_EQ(list->indexOfChild(row), 0);
    ASSERT_EQ(row->childCount(), 2);
    QAccessibleInterface* pdf = row->child(0);
    QAccessibleInterface* reveal = row->child(1);
    EXPECT_EQ(pdf->role(), QAccessible::Button);
    EXPECT_EQ(pdf->text(QAccessible::Name), QStringLiteral("PDF 만들기…"));
    EXPECT_EQ(reveal->text(QAccessible::Name), QStringLiteral("파일 관리자에서 보기"));
    EXPECT_EQ(pdf->parent(), row);
    EXPECT_EQ(pdf->rect().center(),
              shown.list()->viewport()->mapToGlobal(shown.list()->partRect(0, Part::pdf).center()));

    int made = 0;
    QObject::connect(shown.list(), &ArchiveFileList::makePdfRequested, [&] { ++made; });
    shown.board.archive.setReadingTranscript(true);
    EXPECT_TRUE(pdf->state().disabled);
    EXPECT_FALSE(reveal->state().disabled);
    reveal->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(shown.desktop.revealed, QStringList{shown.pane.model()->transcript(0).path});
    shown.board.archive.setReadingTranscript(false);
    EXPECT_FALSE(pdf->state().disabled);
    pdf->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(made, 1);

    // Rows that are gone leave no interface that stands for another transcript.
    SavedTranscript other = saved(at, 1);
    other.path = QStringLiteral("/export/친구_2024-05-07_150400.txt");
    other.title = QStringLiteral("친구");
    shown.show({other});
    EXPECT_FALSE(row->isValid() && row->text(QAccessible::Name) == QStringLiteral("가족"));
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("친구"));
}

// The keyboard reaches every row and both of its buttons.
TEST(ArchiveFileRowTest, ArrowsMoveBetweenRowsAndButtonsAndReturnPressesTheButton) {
    SavedTranscript newer = saved(std::nullopt, 1);
    SavedTranscript older = saved(std::nullopt, 1);
    older.path = QStringLiteral("/export/가족_2024-05-06_150400.txt");
    ShownRows shown({newer, older});
    QStringList made;
    QObject::connect(shown.list(), &ArchiveFileList::makePdfRequested, [&](const QModelIndex& index) {
        made.append(index.data(ArchiveModel::PathRole).toString());
    });
    shown.list()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.list()->hasFocus(); }));
    EXPECT_EQ(shown.list()->currentIndex().row(), 0);

    QTest::keyClick(shown.list(), Qt::Key_Down);
    QTest::keyClick(shown.list(), Qt::Key_Return);
    EXPECT_EQ(made, QStringList{older.path});
    QTest::keyClick(shown.list(), Qt::Key_Right);
    QTest::keyClick(shown.list(), Qt::Key_Space);
    EXPECT_EQ(shown.desktop.revealed, QStringList{older.path});
    // The pane reads the transcript for the sheet meanwhile; the next PDF waits until that is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.board.archive.readingTranscript(); }));
    QTest::keyClick(shown.list(), Qt::Key_Up);
    EXPECT_EQ(shown.list()->currentIndex().row(), 0);
    QTest::keyClick(shown.list(), Qt::Key_Left);
    QTest::keyClick(shown.list(), Qt::Key_Enter);
    EXPECT_EQ(made, QStringList({older.path, newer.path}));
    EXPECT_EQ(shown.desktop.revealed.size(), 1);
}

// A fresh window, the list scrolled down with the wheel, then one press on a lower row's button: the list
// gets the keyboard on that press and must neither scroll back nor hand the press to the row that scrolls
// under the pointer. The press acts on the pressed row, and the keyboard lands there (Return presses the same
// button).
TEST(ArchiveFileRowTest, TheFirstPressInAScrolledListActsOnTheRowUnderThePointerAndKeepsThePlace) {
    const QList<SavedTranscript> transcripts = manyRooms();
    const auto paths = [](const QStringList& list) { return list.join(QStringLiteral(" | ")).toStdString(); };
    for (const Part part : {Part::pdf, Part::reveal}) {
        SCOPED_TRACE(part == Part::pdf ? "PDF button" : "folder button");
        ShownRows shown(transcripts);
        ArchiveFileList* list = shown.list();
        shown.pane.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.pane));
        ASSERT_FALSE(list->hasFocus());
        QStringList made;
        QObject::connect(list, &ArchiveFileList::makePdfRequested, [&](const QModelIndex& index) {
            made.append(index.data(ArchiveModel::PathRole).toString());
        });

        QScrollBar* bar = list->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        const QPoint inside = list->viewport()->rect().center();
        for (int notch = 0; notch < 100 && bar->value() < bar->maximum(); ++notch) {
            QWheelEvent wheel(inside, list->viewport()->mapToGlobal(inside), {}, QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list->viewport(), &wheel);
        }
        ASSERT_EQ(bar->value(), bar->maximum());
        const int bottom = bar->value();

        const int row = int(transcripts.size()) - 3;
        const QString path = transcripts[row].path;
        const QPoint at = list->partRect(row, part).center();
        ASSERT_TRUE(list->viewport()->rect().contains(at));
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(bar->value(), bottom) << "the press scrolled the list";
        EXPECT_TRUE(list->hasFocus());
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(bar->value(), bottom);
        EXPECT_EQ(list->hoveredRow(), row);
        EXPECT_EQ(list->currentIndex().row(), row);
        if (part == Part::pdf) {
            EXPECT_EQ(paths(made), paths({path}));
            EXPECT_TRUE(shown.desktop.revealed.isEmpty());
            // The transcript is read meanwhile; the next PDF waits until that is over.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.board.archive.readingTranscript(); }));
        } else {
            EXPECT_EQ(paths(shown.desktop.revealed), paths({path}));
            EXPECT_TRUE(made.isEmpty());
        }

        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(bar->value(), bottom);
        if (part == Part::pdf)
            EXPECT_EQ(paths(made), paths({path, path}));
        else
            EXPECT_EQ(paths(shown.desktop.revealed), paths({path, path}));
    }
}

// The keyboard coming into a scrolled list by Tab starts on the first whole row in sight and leaves the list
// where it is; a press beside a few rows still gives the keyboard a row to start from.
TEST(ArchiveFileRowTest, TheKeyboardComesInOnARowInSightWithoutScrolling) {
    const QList<SavedTranscript> transcripts = manyRooms();
    {
        ShownRows shown(transcripts);
        ArchiveFileList* list = shown.list();
        shown.pane.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.pane));
        QStringList made;
        QObject::connect(list, &ArchiveFileList::makePdfRequested, [&](const QModelIndex& index) {
            made.append(index.data(ArchiveModel::PathRole).toString());
        });
        // Row 5 cut at its middle by the top edge: row 6 is the first whole one.
        const int rowHeight = list->visualRect(shown.pane.model()->index(0)).height();
        QScrollBar* bar = list->verticalScrollBar();
        bar->setValue(5 * rowHeight + rowHeight / 2);
        const int place = bar->value();
        ASSERT_EQ(place, 5 * rowHeight + rowHeight / 2);
        list->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }));
        EXPECT_EQ(bar->value(), place);
        EXPECT_EQ(list->currentIndex().row(), 6);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(made.join(QStringLiteral(" | ")).toStdString(), transcripts[6].path.toStdString());
        EXPECT_EQ(bar->value(), place);
    }
    {
        ShownRows shown(transcripts.mid(0, 2));
        ArchiveFileList* list = shown.list();
        shown.pane.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.pane));
        const QPoint below(list->viewport()->width() / 2, list->viewport()->height() - 2);
        ASSERT_FALSE(list->indexAt(below).isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
        EXPECT_TRUE(list->hasFocus());
        EXPECT_EQ(list->currentIndex().row(), 0);
    }
}

} // namespace
