/*
 * Opens a folder dialog on a window unless a visible modal one is already there, and hands the
 * confirmed path to a callback. `choose` returns while the dialog is still open, so the result
 * arrives later, and cancelling calls nothing.
 */
#include "kit/controls/QuillExportFolder.h"

#include "kit/controls/FileChooser.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>

namespace QuillExportFolder {

bool hasSheet(const QWidget* window) {
    if (!window)
        return false;
    // The search is recursive, so dialogs parented to nested widgets count too.
    const QList<QDialog*> dialogs = window->findChildren<QDialog*>();
    return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog* dialog) {
        return dialog->isVisible() && dialog->windowModality() != Qt::NonModal;
    });
}

void choose(QWidget* window, const QString& current, std::function<void(const QString&)> selected) {
    if (!window || hasSheet(window))
        return;
    QFileDialog* dialog = fileChooser::make(window, chooserTitle, current);
    dialog->setObjectName(QStringLiteral("export-folder-chooser"));
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, chooserPrompt);
    QObject::connect(dialog, &QFileDialog::fileSelected, window,
                     [selected = std::move(selected)](const QString& path) {
                         // The path is normalised before it is passed on: "/a/b/../c/" arrives as
                         // "/a/c".
                         if (!path.isEmpty() && selected)
                             selected(QDir::cleanPath(path));
                     });
    dialog->open();
}

} // namespace QuillExportFolder
