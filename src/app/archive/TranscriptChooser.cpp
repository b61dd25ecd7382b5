#include "archive/TranscriptChooser.h"

#include "appmodel/archive/ArchiveState.h"
#include "appmodel/archive/TranscriptOpener.h"
#include "appmodel/window/WindowState.h"
#include "kit/controls/QuillExportFolder.h"

#include <QFileDialog>
#include <QMimeDatabase>

TranscriptChooser::TranscriptChooser(ArchiveState& archive, WindowState& windowState,
                                     TranscriptOpener& opener, QWidget* window, QObject* parent)
    : QObject(parent), archive(archive), windowState(windowState), opener(opener), window(window) {}

QStringList TranscriptChooser::filePatterns() {
    const QMimeDatabase types;
    QStringList patterns;
    for (const char* name : {"text/plain", "text/csv"})
        for (const QString& glob : types.mimeTypeForName(QLatin1String(name)).globPatterns())
            if (!patterns.contains(glob))
                patterns.append(glob);
    return patterns;
}

void TranscriptChooser::chooseTranscript() {
    if (!windowState.canStartFileWork() || !window)
        return;
    // The sheets of the whole window count, the export folder chooser's too, which hangs on the window
    // itself.
    QWidget* host = window->window();
    if (QuillExportFolder::hasSheet(host))
        return;
    auto* dialog = new QFileDialog(host, chooserTitle, archive.exportFolder());
    dialog->setObjectName(QStringLiteral("transcript-chooser"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, chooserPrompt);
    dialog->setNameFilter(QStringLiteral("%1 (%2)").arg(filterName, filePatterns().join(QLatin1Char(' '))));
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<TranscriptOpener> target(&opener);
    connect(dialog, &QFileDialog::fileSelected, this, [target](const QString& path) {
        if (target && !path.isEmpty())
            target->preparePDF(path, std::nullopt);
    });
    dialog->open();
}
