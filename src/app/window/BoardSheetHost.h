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

// Shows the window state's sheet over the main window, one window-modal dialog per sheet case, the alert
// of a transcript that could not be read and the one notice of registered rooms that could not be read. A new
// case closes the old dialog; a dialog that closes, however it closes, clears the sheet and runs the window's
// dismissal handler once. The main window owns it.
class BoardSheetHost : public QObject {
    Q_OBJECT
public:
    // Makes the dialog of one sheet case; the host shows it and owns it.
    using Factory = std::function<QDialog*(const RoomBoardSheet& sheet, QWidget* window)>;

    inline static const QString alertTitle = QStringLiteral("TXT 파일을 열 수 없어요");
    inline static const QString alertButton = QStringLiteral("확인");
    inline static const QString leftOutTitle = QStringLiteral("등록한 채팅방 중 일부를 읽을 수 없어요");
    inline static const QString leftOutDetail =
        QStringLiteral("읽을 수 있는 채팅방만 목록에 보여요. 원래 목록은 설정 파일에 따로 보관했어요.");
    inline static const QString leftOutUnkeptDetail = QStringLiteral(
        "읽을 수 있는 채팅방만 목록에 보여요. 설정 폴더에 쓸 수 없어서 원래 목록을 따로 보관하지 못했어요.");

    BoardSheetHost(RoomBoardModel& board, QWidget* window, PdfWindowRegistry* pdfWindows, Desktop& desktop,
                   Preferences* preferences, QObject* parent = nullptr);

    // The number picker and the room picker come from their own views.
    void setFactory(RoomBoardSheet::Kind kind, Factory factory);

    QDialog* shownSheet() const { return dialog; }
    ProductAlert* alert() const { return alertBox; }
    ProductAlert* leftOutNotice() const { return leftOutBox; }

private:
    void sheetChanged();
    void errorChanged();
    void leftOutChanged();
    void showLeftOut();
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
    QPointer<ProductAlert> leftOutBox;
    bool waitingForPlace = false;
};
