#include "kit/controls/FileChooser.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/WindowPlacement.h"

#include <QAbstractFileIconProvider>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QSplitter>
#include <QTreeView>

namespace {

constexpr int defaultWidth = 720, defaultHeight = 460;

// Gives the places and the columns of Qt's file list room for their names, titles and typical values when the
// dialog shows (its widgets exist only when the desktop's own dialog is not used); the name column takes what
// is left, and the last column stretches as Qt's list lets it.
class ColumnFit : public QObject {
public:
    explicit ColumnFit(QFileDialog* dialog) : QObject(dialog) { dialog->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent())
            fit(static_cast<QFileDialog*>(watched));
        return false;
    }

private:
    static void fit(QFileDialog* dialog) {
        auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!list)
            return;
        // The places beside the list show their names whole.
        auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
        auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
        if (places && splitter && splitter->count() == 2) {
            const int needed = places->sizeHintForColumn(0) + 2 * places->frameWidth() + S(dialog, 8);
            const QList<int> sizes = splitter->sizes();
            if (sizes.size() == 2 && sizes[0] < needed && sizes[0] + sizes[1] > 2 * needed)
                splitter->setSizes({needed, sizes[0] + sizes[1] - needed});
        }
        QHeaderView* header = list->header();
        const QFontMetrics metrics(list->font());
        // The longest values the columns show: a size, a type, and a date and time in the list's format.
        const QString longestDate =
            QLocale::system().toString(QDateTime(QDate(2024, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
        const QMimeDatabase types;
        const QStringList values[] = {
            {},
            {QStringLiteral("999.9 KiB")},
            {types.mimeTypeForName(QStringLiteral("text/plain")).comment(),
             types.mimeTypeForName(QStringLiteral("text/csv")).comment(),
             QAbstractFileIconProvider().type(QFileInfo(QStringLiteral("대화.txt")))},
            {longestDate}};
        int others = 0;
        for (int section = 1; section < header->count(); ++section) {
            if (header->isSectionHidden(section))
                continue;
            int width = header->sectionSizeHint(section);
            if (section < int(std::size(values)))
                for (const QString& value : values[section])
                    width = std::max(width, metrics.horizontalAdvance(value) + S(dialog, 20));
            header->resizeSection(section, width);
            others += width;
        }
        header->resizeSection(0, std::max(header->sectionSizeHint(0), list->viewport()->width() - others));
    }
};

} // namespace

namespace fileChooser {

QFileDialog* make(QWidget* window, const QString& title, const QString& folder) {
    auto* dialog = new QFileDialog(window, title, folder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Capped to the screen, its frame included, as it is placed.
    dialog->resize(
        QSize(S(dialog, defaultWidth), S(dialog, defaultHeight)).expandedTo(dialog->minimumSizeHint()));
    new ColumnFit(dialog);
    centreOver(dialog, window);
    return dialog;
}

} // namespace fileChooser
