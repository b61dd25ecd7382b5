#pragma once

#include "appmodel/actions/RoomActivity.h"
#include "core/SavedRoom.h"
#include "kit/controls/ProductControls.h"

#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QVBoxLayout;
class PaneTitle;
class QuillAccessibilityAccess;
class RoomActionState;
class RoomsState;

// The top of the main column: the selected room's name (or the whole archive's title) with its subtitle and
// the room's action controls, the permission card while the permission is missing, and the activity line of
// the room's last action.
class MainPane : public QWidget {
    Q_OBJECT
public:
    static inline const QString archiveTitle = QStringLiteral("대화 보관함");
    static inline const QString permissionReason = QStringLiteral(
        "카카오톡에서 채팅방을 찾고 대화와 첨부를 저장할 때 사용해요. TXT 파일을 직접 열어 PDF를 "
        "만들 수도 있어요.");

    MainPane(RoomsState& state, RoomActionState& action, QuillAccessibilityAccess& access, OpenLink open,
             QWidget* parent = nullptr);

    // The heading's subtitle: the count of registered rooms, the room's last save, or none.
    static std::optional<QString> subtitle(const std::optional<SavedRoom>& room, int roomCount,
                                           const QLocale& locale = {});
    // The activity line's text.
    static QString activityText(const RoomActivity& activity);

    PaneTitle* title() const { return heading; }
    QLabel* subtitleLabel() const { return sub; }
    // Where the room's action controls go; replaced as a whole by `setActions`.
    void setActions(QWidget* actions);
    QWidget* actions() const { return actionControls; }
    QWidget* permissionGuide() const { return guide; }
    QWidget* activityLine() const { return activityView; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refreshActivity();
    void arrange();

    RoomsState& state;
    RoomActionState& action;
    QuillAccessibilityAccess& access;
    OpenLink open;
    QBoxLayout* top;
    QWidget* headingBox;
    PaneTitle* heading;
    QLabel* sub;
    QWidget* actionControls = nullptr;
    QWidget* guide;
    QVBoxLayout* activitySlot;
    QWidget* activityView = nullptr;
};
