// Qt's own dialogs and buttons speak Korean like the rest of the application, and the transcript chooser
// offers exactly the messenger's text and comma-separated transcripts, in a file list whose columns show
// whole.
#include "AppScene.h"

#include "archive/TranscriptChooser.h"
#include "kit/controls/QuillExportFolder.h"
#include "rooms/RoomBoard.h"
#include "window/ArchiveFeature.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// One Hangul syllable anywhere in the text is enough, so "대화 파일 (*.txt *.csv)" counts as Korean
// despite its Latin part, while an empty or purely Latin text does not.
bool isKorean(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
}

class StandardDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { QuillaryApp::setUpApplication(); }
    // Also called from inside a test to end one application before the next starts, so it has to
    // cope with a scene whose application was never started. Open dialogs are rejected while the
    // main window, their parent, still exists; findChildren returns its own list, so closing them
    // does not disturb the loop.
    void TearDown() override {
        for (QFileDialog* dialog :
             scene.app ? scene.app->mainWindow()->findChildren<QFileDialog*>() : QList<QFileDialog*>())
            dialog->reject();
        scene.app.reset();
    }

    // The application started at `percent` with `files` in its export folder.
    void start(int percent, const QStringList& files = {}) {
        // QFile does not create missing folders, so the export folder has to exist before the
        // loop. The files stay empty, because the tests look at their names, types and dates.
        QDir().mkpath(scene.downloads());
        for (const QString& name : files) {
            QFile file(QDir(scene.downloads()).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Written before the start, so the application comes up at this size instead of changing
        // to it live.
        scene.prefs.setValue(ProductInterfaceSize::preferenceKey, percent);
        scene.start(QStringLiteral("김민수"));
    }

    // Opens the chooser through the board's archive feature and then looks the dialog up by its
    // object name. This relies on the call returning while the dialog is still open. The result is
    // null when no such dialog exists, which the tests assert against.
    QFileDialog* chooseTranscript() {
        scene.app->board()->findChild<ArchiveFeature*>()->chooser().chooseTranscript();
        return scene.app->mainWindow()->findChild<QFileDialog*>(QStringLiteral("transcript-chooser"));
    }

    // The names the dialog's list shows in `folder`, once it is read.
    static QStringList listed(QFileDialog* dialog, const QString& folder) {
        // "treeView" is the name Qt gives the detail list of its own widget dialog; a native
        // dialog would have neither this child nor the model, and the result would be an empty
        // list.
        auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* model = dialog->findChild<QFileSystemModel*>();
        if (!list || !model)
            return {};
        // QFileSystemModel reads a folder in the background and reports no rows until then, so the
        // index is asked for again at each poll. A folder that stays empty ends the wait by
        // timeout and yields an empty list.
        QTest::qWaitFor([&] { return model->rowCount(model->index(folder)) > 0; });
        QStringList names;
        const QModelIndex root = model->index(folder);
        for (int row = 0; row < model->rowCount(root); ++row)
            names.append(model->index(row, 0, root).data().toString());
        // Sorting makes the result independent of the order the dialog shows, so tests can compare
        // it with a fixed list.
        names.sort();
        return names;
    }

    // Checks the labels both choosers share. The accept button is left to the tests, since each
    // chooser has its own exact wording for it.
    static void expectKoreanLabels(QFileDialog* dialog) {
        for (auto label :
             {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType, QFileDialog::Reject})
            EXPECT_TRUE(isKorean(dialog->labelText(label))) << dialog->labelText(label).toStdString();
        auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(list, nullptr);
        // The titles are read from the model behind the view, so a column added to the list is
        // covered as well.
        for (int column = 0; column < list->header()->count(); ++column) {
            const QString title = list->model()->headerData(column, Qt::Horizontal).toString();
            EXPECT_TRUE(isKorean(title)) << title.toStdString();
        }
    }

    AppScene scene;
};

TEST_F(StandardDialogsTest, StandardButtonsAreKorean) {
    // No application is started here: the texts can come only from what setUpApplication installed
    // in SetUp, not from a window of the application.
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::No | QDialogButtonBox::Close | QDialogButtonBox::Save |
                         QDialogButtonBox::Discard | QDialogButtonBox::Open);
    for (QAbstractButton* button : box.buttons())
        EXPECT_TRUE(isKorean(button->text())) << button->text().toStdString();
}

TEST_F(StandardDialogsTest, TheTranscriptChooserOffersTextAndCommaSeparatedFilesInKorean) {
    // Two of the five files should remain. The upper-case ".CSV" checks that the filter ignores
    // case, and the .asc, .jpg and .pdf files check that other types are hidden.
    start(100, {QStringLiteral("가족_2024-05-12_153000.txt"), QStringLiteral("받은 대화.CSV"),
                QStringLiteral("메모.asc"), QStringLiteral("사진.jpg"), QStringLiteral("일정표.pdf")});
    QFileDialog* dialog = chooseTranscript();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("대화 파일 (*.txt *.csv)")});
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("선택"));
    expectKoreanLabels(dialog);
    EXPECT_EQ(listed(dialog, scene.downloads()),
              (QStringList{QStringLiteral("가족_2024-05-12_153000.txt"), QStringLiteral("받은 대화.CSV")}));
}

TEST_F(StandardDialogsTest, TheFolderChooserIsKorean) {
    start(100);
    // The callback does nothing because no folder is accepted in this test; TearDown rejects the
    // dialog.
    QuillExportFolder::choose(scene.app->mainWindow(), scene.downloads(), [](const QString&) {});
    auto* dialog = scene.app->mainWindow()->findChild<QFileDialog*>(QStringLiteral("export-folder-chooser"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("이 폴더 사용"));
    expectKoreanLabels(dialog);
}

// Every column of the file list shows its whole title and its typical values, at any interface size.
TEST_F(StandardDialogsTest, TheFileListShowsEveryColumnWhole) {
    for (int percent : {80, 100, 130}) {
        SCOPED_TRACE(percent);
        // On the first pass there is no application yet and this changes nothing; on later passes
        // it ends the previous one, so that the next size gets a new start. The fixture's own
        // TearDown ends the last one.
        TearDown();
        start(percent, {QStringLiteral("가족_2024-05-12_153000.txt")});
        QFileDialog* dialog = chooseTranscript();
        ASSERT_NE(dialog, nullptr);
        // Column widths mean something only once the dialog is shown and laid out, so the
        // measuring waits for that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(list, nullptr);
        QHeaderView* header = list->header();
        const QFontMetrics metrics(list->font());
        for (int column = 0; column < header->count(); ++column) {
            const QString title = list->model()->headerData(column, Qt::Horizontal).toString();
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << title.toStdString();
        }
        // The type of a transcript and the date fit their columns.
        ASSERT_EQ(listed(dialog, scene.downloads()).size(), 1);
        const QFileInfo file(QDir(scene.downloads()).filePath(QStringLiteral("가족_2024-05-12_153000.txt")));
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        // The row is found by its path rather than by position. In QFileSystemModel column 2 is
        // the type and column 3 the modification date.
        const QModelIndex row = model->index(file.absoluteFilePath());
        for (int column : {2, 3}) {
            const QString value = row.siblingAtColumn(column).data().toString();
            EXPECT_GT(header->sectionSize(column), metrics.horizontalAdvance(value)) << value.toStdString();
        }
        // All of them side by side, without scrolling.
        EXPECT_LE(header->length(), list->viewport()->width());
    }
}

} // namespace
