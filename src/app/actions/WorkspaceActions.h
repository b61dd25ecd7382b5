#pragma once

#include <QWidget>

#include <functional>

class ArchiveButton;
class QAction;
class QMenu;
class QuillAccessibilityAccess;
class RoomActions;
class RoomsState;
class WindowState;

// The action controls beside the main pane's heading: for a selected room "채팅방 열기", the attachment
// drawer menu and "TXT 저장"; with no room selected the one button that opens a transcript file for a PDF.
class WorkspaceActions : public QWidget {
    Q_OBJECT
public:
    static inline const QString openRoomTitle = QStringLiteral("채팅방 열기");
    static inline const QString drawerTitle = QStringLiteral("첨부 서랍");
    static inline const QString openMediaTitle = QStringLiteral("사진·동영상 열기");
    static inline const QString openFilesTitle = QStringLiteral("파일 열기");
    static inline const QString downloadMediaTitle = QStringLiteral("사진·동영상 모두 다운로드");
    static inline const QString downloadFilesTitle = QStringLiteral("파일 모두 다운로드");
    static inline const QString exportTitle = QStringLiteral("TXT 저장");
    static inline const QString chooseTitle = QStringLiteral("TXT 열기…");
    static inline const QString chooseHelp = QStringLiteral("TXT로 PDF 만들기");

    // The controls for the room selected now; `chooseTranscript` serves the all-rooms view.
    WorkspaceActions(RoomsState& rooms, WindowState& window, QuillAccessibilityAccess& access,
                     RoomActions& actions, std::function<void()> chooseTranscript, QWidget* parent = nullptr);

    ArchiveButton* openRoomButton() const { return openRoom; }
    ArchiveButton* drawerButton() const { return drawer; }
    QMenu* drawerMenu() const { return menu; }
    ArchiveButton* exportButton() const { return exportTxt; }
    ArchiveButton* chooseButton() const { return choose; }

private:
    void refresh();

    WindowState& windowState;
    QuillAccessibilityAccess& access;
    ArchiveButton* openRoom = nullptr;
    ArchiveButton* drawer = nullptr;
    QMenu* menu = nullptr;
    ArchiveButton* exportTxt = nullptr;
    ArchiveButton* choose = nullptr;
};
