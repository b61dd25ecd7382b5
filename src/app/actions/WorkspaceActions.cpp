/*
 * Builds one of two sets of buttons, chosen once at construction by whether a room is selected,
 * and turns clicks into calls. With a room, each button or menu item hands that room's id and an
 * action to RoomActions; without one, the single button calls the callback it was given. Both sets
 * share one refresh, run at the end of construction and again whenever the window's flags or the
 * accessibility permission change, which decides whether the controls can be used.
 */
#include "actions/WorkspaceActions.h"

#include "appmodel/actions/RoomActions.h"
#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "appmodel/rooms/RoomsState.h"
#include "appmodel/window/WindowState.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/ProductSymbol.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/look/ArchivePalette.h"

#include <QHBoxLayout>
#include <QMenu>

namespace {
// The symbol's own drawing, or a close one where the symbol set has none.
QString drawn(const QString& symbol, const QString& fallback) {
    return productSymbol::isKnown(symbol) ? symbol : fallback;
}
} // namespace

// The selection is read here and not followed afterwards, so another selection needs a new widget.
// The window state, the access object and the actions are kept by reference or pointer and must
// outlive this widget's use of them.
WorkspaceActions::WorkspaceActions(RoomsState& rooms, WindowState& window, QuillAccessibilityAccess& access,
                                   RoomActions& actions, std::function<void()> chooseTranscript,
                                   QWidget* parent)
    : QWidget(parent), windowState(window), access(access) {
    setObjectName(QStringLiteral("workspace-actions"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    onInterfaceScale(this, [this, row] { row->setSpacing(S(this, 8)); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    const std::optional<SavedRoom> room = rooms.selectedRoom();
    if (!room) {
        choose = new ArchiveButton(ArchiveButtonStyle::Kind::primary, chooseTitle, this);
        choose->setObjectName(QStringLiteral("choose-transcript"));
        choose->setLeadingSymbol(
            drawn(QStringLiteral("arrow.up.document"), QStringLiteral("doc.richtext.fill")));
        choose->setToolTip(chooseHelp);
        // The callback is moved into the connection, which then owns it. An empty one is allowed:
        // the test makes the click do nothing, where calling it would throw.
        connect(choose, &QPushButton::clicked, this, [chooseTranscript = std::move(chooseTranscript)] {
            if (chooseTranscript)
                chooseTranscript();
        });
        row->addWidget(choose, 0, Qt::AlignVCenter);
    } else {
        // Copied by value into the handlers, since the local room ends with the constructor. The
        // buttons keep acting on this room even if the selection changes later.
        const QUuid id = room->id;
        RoomActions* act = &actions;
        openRoom = new ArchiveButton(ArchiveButtonStyle::Kind::outline, openRoomTitle, this);
        openRoom->setObjectName(QStringLiteral("open-room"));
        openRoom->setLeadingSymbol(
            drawn(QStringLiteral("arrow.up.right.square"), QStringLiteral("arrow.up.right")));
        connect(openRoom, &QPushButton::clicked, this,
                [act, id] { act->run(id, RoomActions::openAction()); });

        drawer = new ArchiveButton(ArchiveButtonStyle::Kind::outline, drawerTitle, this);
        drawer->setObjectName(QStringLiteral("drawer-menu"));
        drawer->setLeadingSymbol(drawn(QStringLiteral("tray"), QStringLiteral("tray.full")));
        drawer->setTrailingSymbol(QStringLiteral("chevron.down"));
        menu = new QMenu(drawer);
        menu->setObjectName(QStringLiteral("drawer-menu-items"));
        // Takes a function that makes the action, not a finished action, so that it runs at the
        // moment the item is triggered and sees the state of that moment.
        const auto item = [this, act, id](const QString& title, const QString& name, const QString& symbol,
                                          auto makeAction) {
            QAction* a = menu->addAction(productSymbol::icon(symbol, ArchivePalette::of(this).ink), title);
            a->setObjectName(name);
            connect(a, &QAction::triggered, this, [act, id, makeAction] { act->run(id, makeAction()); });
        };
        item(openMediaTitle, QStringLiteral("open-media"),
             drawn(QStringLiteral("photo.on.rectangle"), QStringLiteral("square.grid.2x2")),
             [] { return RoomActions::Action::drawer(KakaoTalk::DrawerTab::media); });
        item(openFilesTitle, QStringLiteral("open-files"),
             drawn(QStringLiteral("doc"), QStringLiteral("doc.richtext")),
             [] { return RoomActions::Action::drawer(KakaoTalk::DrawerTab::files); });
        menu->addSeparator();
        // The export folder is the one in force when the item is chosen.
        const QString download =
            drawn(QStringLiteral("arrow.down.to.line"), QStringLiteral("arrow.down.circle"));
        item(downloadMediaTitle, QStringLiteral("download-media"), download,
             [act] { return act->downloadAction(KakaoTalk::DrawerTab::media); });
        item(downloadFilesTitle, QStringLiteral("download-files"), download,
             [act] { return act->downloadAction(KakaoTalk::DrawerTab::files); });
        // The point is the button's lower left corner in its own coordinates, so the menu opens
        // right below it: a button 32 high at screen position (300, 100) opens it at (300, 132).
        // The popup call returns at once and does not wait for a choice.
        connect(drawer, &QPushButton::clicked, this,
                [this] { menu->popup(drawer->mapToGlobal(QPoint(0, drawer->height()))); });

        exportTxt = new ArchiveButton(ArchiveButtonStyle::Kind::primary, exportTitle, this);
        exportTxt->setObjectName(QStringLiteral("export-txt"));
        exportTxt->setLeadingSymbol(
            drawn(QStringLiteral("arrow.down.document"), QStringLiteral("arrow.down.circle")));
        // The export action too is made at the click, not when the button is built.
        connect(exportTxt, &QPushButton::clicked, this, [act, id] { act->run(id, act->exportAction()); });

        row->addWidget(openRoom, 0, Qt::AlignVCenter);
        row->addWidget(drawer, 0, Qt::AlignVCenter);
        row->addWidget(exportTxt, 0, Qt::AlignVCenter);
    }
    connect(&window, &WindowState::flagsChanged, this, &WorkspaceActions::refresh);
    connect(&access, &QuillAccessibilityAccess::changed, this, &WorkspaceActions::refresh);
    // The signals tell only of later changes, so the starting state has to be set here.
    refresh();
}

// Disabling the whole widget disables the room buttons in it together. The permission counts only
// for them: with the window free but access not allowed, the transcript button stays enabled while
// the room buttons are off. When the window can't start an action, both sets are off.
void WorkspaceActions::refresh() {
    const bool free = windowState.canStartRoomAction();
    // The pointer is set only when no room was selected, so it also tells which set was built.
    if (choose)
        choose->setEnabled(free);
    else
        setEnabled(free && access.allowed());
}
