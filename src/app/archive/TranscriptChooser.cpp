/*
 * Attaches a file dialog to the top-level window and passes the picked path to the opener.
 * chooseTranscript() returns once the dialog is open, and the choice arrives later through a
 * signal.
 */
#include "archive/TranscriptChooser.h"

#include "appmodel/archive/ArchiveState.h"
#include "appmodel/archive/TranscriptOpener.h"
#include "appmodel/window/WindowState.h"
#include "kit/controls/FileChooser.h"
#include "kit/controls/QuillExportFolder.h"

#include <QFileDialog>

TranscriptChooser::TranscriptChooser(ArchiveState& archive, WindowState& windowState,
                                     TranscriptOpener& opener, QWidget* window, QObject* parent)
    : QObject(parent), archive(archive), windowState(windowState), opener(opener), window(window) {}

QString TranscriptChooser::nameFilter() {
    return QStringLiteral("%1 (*.txt *.csv)").arg(filterName);
}

void TranscriptChooser::chooseTranscript() {
    if (!windowState.canStartFileWork() || !window)
        return;
    // The sheets of the whole window count, the export folder chooser's too, which hangs on the window
    // itself.
    QWidget* host = window->window();
    // A second call while the dialog is still up ends here, so sheets do not pile up.
    if (QuillExportFolder::hasSheet(host))
        return;
    QFileDialog* dialog = fileChooser::make(host, chooserTitle, archive.exportFolder());
    dialog->setObjectName(QStringLiteral("transcript-chooser"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, chooserPrompt);
    dialog->setNameFilter(nameFilter());
    // The dialog outlives this call and the opener belongs to someone else, so the handler holds a
    // guarded pointer and does nothing once the opener is gone.
    QPointer<TranscriptOpener> target(&opener);
    connect(dialog, &QFileDialog::fileSelected, this, [target](const QString& path) {
        if (target && !path.isEmpty())
            target->preparePDF(path, std::nullopt);
    });
    dialog->open();
}
