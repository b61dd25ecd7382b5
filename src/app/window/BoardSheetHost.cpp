/*
 * Turns changes in the board model's state into dialogs over one window, and the end of a dialog
 * back into a change of that state. Three signals drive it: the sheet, the transcript error and
 * the report of left-out rooms, each with a guarded pointer to its own dialog. Because a close can
 * start on either side, the sheet and error handlers check whether the other side has already
 * moved on.
 */
#include "window/BoardSheetHost.h"

#include "appmodel/window/RoomBoardModel.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/WindowPlacement.h"
#include "pdf/ChatPDFSheet.h"
#include "pdf/ChatPDFWindow.h"

BoardSheetHost::BoardSheetHost(RoomBoardModel& board, QWidget* window, PdfWindowRegistry* pdfWindows,
                               Desktop& desktop, Preferences* preferences, QObject* parent)
    : QObject(parent), board(board), window(window), pdfWindows(pdfWindows), desktop(desktop),
      preferences(preferences) {
    connect(&board.window, &WindowState::sheetChanged, this, &BoardSheetHost::sheetChanged);
    connect(&board.archive, &ArchiveState::transcriptErrorChanged, this, &BoardSheetHost::errorChanged);
    connect(&board.rooms, &RoomsState::leftOutChanged, this, &BoardSheetHost::leftOutChanged);
}

void BoardSheetHost::setFactory(RoomBoardSheet::Kind kind, Factory factory) {
    // Setting a kind again replaces its earlier factory.
    factories.insert(int(kind), std::move(factory));
}

// A registered factory comes first, even for the PDF kind; the built-in PDF sheet is the fallback.
// Null means that the case has neither, and sheetChanged() then dismisses it.
QDialog* BoardSheetHost::make(const RoomBoardSheet& sheet) {
    if (const auto it = factories.constFind(int(sheet.kind())); it != factories.cend())
        return (*it)(sheet, window);
    const auto* pdf = std::get_if<RoomBoardSheet::Pdf>(&sheet.value);
    if (!pdf)
        return nullptr;
    // The callback may run after the registry is gone, or with none given at all; the guarded copy
    // then makes it do nothing.
    QPointer<PdfWindowRegistry> windows(pdfWindows);
    auto* created = new ChatPDFSheet(
        pdf->transcript, pdf->source, board.archive.exportFolder(), board.ownName(),
        [windows](const QString& file) {
            if (windows)
                windows->open(file);
        },
        window);
    created->setDesktop(&desktop);
    return created;
}

void BoardSheetHost::sheetChanged() {
    const std::optional<RoomBoardSheet>& sheet = board.window.sheet();
    // The same case keeps its dialog; another case or none closes it.
    if (dialog && (!sheet || sheet->kind() != dialogKind)) {
        QPointer<QDialog> old = dialog;
        dialog = nullptr;
        dialogKind.reset();
        // Cut off before done(): otherwise the finished handler would run for a dialog the state
        // has already left, and its dismissSheet() would clear the new sheet.
        old->disconnect(this);
        old->done(QDialog::Rejected);
        old->deleteLater();
    }
    if (!sheet || dialog || !window)
        return;
    QDialog* created = make(*sheet);
    if (!created) {
        // A case without a view yet cannot be shown; the window is not left busy for it.
        board.window.dismissSheet();
        return;
    }
    dialog = created;
    dialogKind = sheet->kind();
    created->setWindowModality(Qt::WindowModal);
    centreOver(created, window);
    connect(created, &QDialog::finished, this, [this, created] {
        if (dialog != created)
            return;
        // Cleared before dismissSheet(), so that a sheetChanged signal it raises finds no dialog
        // to close a second time.
        dialog = nullptr;
        dialogKind.reset();
        created->deleteLater();
        board.window.dismissSheet();
    });
    created->open();
}

void BoardSheetHost::errorChanged() {
    const std::optional<QString>& error = board.archive.transcriptError();
    if (!error) {
        if (alertBox)
            alertBox->done(0);
        return;
    }
    if (!window)
        return;
    // A second error while the alert stands only changes its message: the box stays where it is,
    // with one finished connection.
    if (!alertBox) {
        alertBox = new ProductAlert(alertTitle, alertButton, window);
        alertBox->setObjectName(QStringLiteral("transcript-alert"));
        alertBox->setAttribute(Qt::WA_DeleteOnClose);
        // However the alert goes, the error goes with it.
        connect(alertBox, &QDialog::finished, this, [this] {
            if (board.archive.transcriptError())
                board.archive.setTranscriptError(std::nullopt);
        });
    }
    alertBox->setMessage(*error);
    if (!alertBox->isVisible())
        centreOver(alertBox, window);
    alertBox->open();
}

void BoardSheetHost::leftOutChanged() {
    const std::optional<SavedRoom::RestoreReport>& leftOut = board.rooms.leftOut();
    if (!leftOut) {
        if (leftOutBox)
            leftOutBox->done(0);
        return;
    }
    // The flag keeps several changes during the wait down to one pending notice.
    if (!window || leftOutBox || waitingForPlace)
        return;
    // The rooms are read while the window first shows, before the window manager has placed it: the notice
    // waits until the window is up.
    waitingForPlace = true;
    whenWindowUp(window, this, [this] {
        waitingForPlace = false;
        showLeftOut();
    });
}

void BoardSheetHost::showLeftOut() {
    // Read afresh, since the report may have been withdrawn while the window was coming up.
    const std::optional<SavedRoom::RestoreReport>& leftOut = board.rooms.leftOut();
    if (!leftOut || !window || leftOutBox)
        return;
    leftOutBox = new ProductAlert(leftOutTitle, alertButton, window);
    leftOutBox->setObjectName(QStringLiteral("rooms-left-out"));
    leftOutBox->setAttribute(Qt::WA_DeleteOnClose);
    leftOutBox->setMessage(leftOut->backupFailed ? leftOutUnkeptDetail : leftOutDetail);
    // Told once: however the notice goes, it is not shown again.
    connect(leftOutBox, &QDialog::finished, this, [this] { board.rooms.dismissLeftOut(); });
    centreOver(leftOutBox, window);
    leftOutBox->open();
}
