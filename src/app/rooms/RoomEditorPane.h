#pragma once

#include <QWidget>

class ArchiveButton;
class QLabel;
class QLineEdit;
class PaneTitle;
class QuillAccessibilityAccess;
class RoomsState;
class WindowState;

// The pane that registers a room or renames one: the name as the messenger shows it, an optional pick from
// the messenger's own list, and the save and cancel buttons.
class RoomEditorPane : public QWidget {
    Q_OBJECT
public:
    static inline const QString addTitle = QStringLiteral("채팅방 추가");
    static inline const QString renameTitle = QStringLiteral("이름 수정");
    static inline const QString nameLabel = QStringLiteral("채팅방 이름");
    static inline const QString placeholder = QStringLiteral("카카오톡에 표시된 이름");
    static inline const QString pickTitle = QStringLiteral("실제 채팅방에서 고르기");
    static inline const QString addButtonTitle = QStringLiteral("추가");
    static inline const QString saveButtonTitle = QStringLiteral("저장");
    static inline const QString cancelTitle = QStringLiteral("취소");

    RoomEditorPane(RoomsState& state, WindowState& window, QuillAccessibilityAccess& access,
                   QWidget* parent = nullptr);

    QLineEdit* nameField() const { return field; }
    ArchiveButton* primaryButton() const { return primary; }
    ArchiveButton* cancelButton() const { return cancel; }
    ArchiveButton* pickButton() const { return pick; }
    QLabel* errorLine() const { return error; }
    PaneTitle* title() const { return heading; }

    // Whether the room picker can be shown; without it the pick button stays hidden.
    void setPickerAvailable(bool available);

private:
    void refresh();

    RoomsState& state;
    WindowState& windowState;
    QuillAccessibilityAccess& access;
    PaneTitle* heading;
    QLineEdit* field;
    QWidget* errorBox;
    QLabel* error;
    QWidget* pickSlot;
    ArchiveButton* pick;
    QWidget* guide;
    ArchiveButton* primary;
    ArchiveButton* cancel;
    bool pickerAvailable = false;
};
