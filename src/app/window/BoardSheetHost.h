#pragma once

#include "appmodel/window/RoomBoardSheet.h"
#include "kit/controls/ProductAlert.h"

#include <QDialog>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class Desktop;
class PdfWindowRegistry;
class Preferences;
class RoomBoardModel;

// Shows the window state's sheet over the main window, one window-modal dialog per sheet case, and the alert
// of a transcript that could not be read. A new case closes the old dialog; a dialog that closes, however it
// closes, clears the sheet and runs the window's dismissal handler once. The main window owns it.
class BoardSheetHost : public QObject {
    Q_OBJECT
public:
    // Makes the dialog of one sheet case; the host shows it and owns it.
    using Factory = std::function<QDialog*(const RoomBoardSheet& sheet, QWidget* window)>;

    inline static const QString alertTitle = QStringLiteral("TXT 파일을 열 수 없어요");
    inline static const QString alertButton = QStringLiteral("확인");

    BoardSheetHost(RoomBoardModel& board, QWidget* window, PdfWindowRegistry* pdfWindows, Desktop& desktop,
                   Preferences* preferences, QObject* parent = nullptr);

    // The number picker and the room picker come from their own views.
    void setFactory(RoomBoardSheet::Kind kind, Factory factory);

    QDialog* shownSheet() const { return dialog; }
    ProductAlert* alert() const { return alertBox; }

private:
    void sheetChanged();
    void errorChanged();
    QDialog* make(const RoomBoardSheet& sheet);

    RoomBoardModel& board;
    QPointer<QWidget> window;
    PdfWindowRegistry* pdfWindows;
    Desktop& desktop;
    Preferences* preferences;
    QHash<int, Factory> factories;
    QPointer<QDialog> dialog;
    std::optional<RoomBoardSheet::Kind> dialogKind;
    QPointer<ProductAlert> alertBox;
};
