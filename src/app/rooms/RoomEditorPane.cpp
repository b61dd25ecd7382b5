/*
 * Edits a room's name, either for a new room or for one being renamed, and offers the picker or,
 * without the permission, the permission card. The pane holds no draft of its own: typing goes to
 * `RoomsState`, whose `editorChanged` brings `refresh`, and that writes the state back into the
 * widgets. Return and the primary button both save through the state; Escape and the cancel button
 * both close the pane through it. `refresh` is the one place that sets texts, visibility and
 * enabling, so it can run at any time and in any order with the signals.
 */
#include "rooms/RoomEditorPane.h"

#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "appmodel/rooms/RoomsState.h"
#include "appmodel/window/WindowState.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/ProductControls.h"
#include "kit/controls/QuillAccessibilityGuide.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/look/PaletteSurface.h"
#include "rooms/MainPane.h"
#include "rooms/PaneTitle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>

RoomEditorPane::RoomEditorPane(RoomsState& state, WindowState& window, QuillAccessibilityAccess& access,
                               QWidget* parent)
    : QWidget(parent), state(state), windowState(window), access(access) {
    setObjectName(QStringLiteral("room-editor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    heading = new PaneTitle(addTitle, this);
    heading->setObjectName(QStringLiteral("editor-title"));
    column->addWidget(heading);

    auto* group = new QWidget(this);
    auto* groupColumn = new QVBoxLayout(group);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    groupColumn->addWidget(paletteLabel(nameLabel, 13, QFont::DemiBold, PaletteRole::ink, group));
    field = new QLineEdit(group);
    field->setObjectName(QStringLiteral("room-name"));
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(nameLabel);
    groupColumn->addWidget(field);

    errorBox = new QWidget(group);
    auto* errorRow = new QHBoxLayout(errorBox);
    errorRow->setContentsMargins(0, 0, 0, 0);
    auto* errorIcon = new SymbolView(QStringLiteral("exclamationmark.circle"), TextStyle::callout,
                                     SymbolView::Tone::secondary, errorBox);
    error = makeLabel(QString(), TextStyle::callout, std::nullopt, true, true, errorBox);
    error->setObjectName(QStringLiteral("room-name-error"));
    errorRow->addWidget(errorIcon, 0, Qt::AlignTop);
    errorRow->addWidget(error, 1);
    groupColumn->addWidget(errorBox);

    // The pick button, or the permission card in its place, with a little extra space above it.
    pickSlot = new QWidget(group);
    auto* pickLayout = new QVBoxLayout(pickSlot);
    pickLayout->setSpacing(0);
    // Both the button and the card are built once and live in the slot together; `refresh` decides
    // which of them is visible.
    pick = new ArchiveButton(ArchiveButtonStyle::Kind::outline, pickTitle, pickSlot);
    pick->setObjectName(QStringLiteral("pick-room"));
    pick->setLeadingSymbol(QStringLiteral("list.bullet"));
    pickLayout->addWidget(pick, 0, Qt::AlignLeft);
    guide = new PaletteSurface(PaletteRole::hover, pickSlot);
    static_cast<PaletteSurface*>(guide)->setCornerRadius(8);
    auto* guideLayout = new QVBoxLayout(guide);
    // The callbacks refer to `access` itself, which therefore has to outlive this pane.
    guideLayout->addWidget(new QuillAccessibilityGuide([&access] { access.openSettings(); },
                                                       [&access] { access.refresh(); },
                                                       MainPane::permissionReason, guide));
    pickLayout->addWidget(guide);
    groupColumn->addWidget(pickSlot);
    // The group's width limit sits in a row, so the card below the field is measured at the width it gets.
    group->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The group takes the row's width up to the maximum set below. At scale 1, a pane 700 wide
    // gives it 440 and leaves the rest to the stretch; a pane 400 wide gives it all 400.
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(group, 1);
    groupRow->addStretch(0);
    column->addLayout(groupRow);

    auto* buttons = new QHBoxLayout;
    primary = new ArchiveButton(ArchiveButtonStyle::Kind::primary, addButtonTitle, this);
    primary->setObjectName(QStringLiteral("save-room"));
    cancel = new ArchiveButton(ArchiveButtonStyle::Kind::quiet, cancelTitle, this);
    cancel->setObjectName(QStringLiteral("cancel-room"));
    buttons->addWidget(primary);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);

    onInterfaceScale(this, [this, column, group, groupColumn, pickLayout, buttons, guideLayout] {
        column->setSpacing(S(this, 16));
        pickLayout->setContentsMargins(0, S(this, 4), 0, 0);
        groupColumn->setSpacing(S(this, 7));
        group->setMaximumWidth(S(this, 440));
        buttons->setSpacing(S(this, 8));
        guideLayout->setContentsMargins(S(this, 14), S(this, 14), S(this, 14), S(this, 14));
        QFont f = field->font();
        f.setPixelSize(S(this, 15));
        field->setFont(f);
        field->setMinimumHeight(S(this, 30));
    });

    // `textEdited` fires for the user's typing but not for `setText`, so the write-back in
    // `refresh` does not return to the state as a new draft.
    connect(field, &QLineEdit::textEdited, &state, &RoomsState::setDraft);
    connect(field, &QLineEdit::returnPressed, &state, &RoomsState::saveName);
    connect(primary, &QPushButton::clicked, &state, &RoomsState::saveName);
    connect(cancel, &QPushButton::clicked, this, [&state] { state.setShowingAdd(false); });
    // The shortcut's context limits Escape to times when the focus is in this pane or one of its
    // children, so it does not act for the sidebar or other parts of the window.
    auto* escape =
        new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [&state] { state.setShowingAdd(false); });
    connect(pick, &QPushButton::clicked, this, [&window] {
        // A sheet that is already set stays; the press does not replace it with the picker.
        if (!window.sheet())
            window.setSheet(RoomBoardSheet{RoomBoardSheet::Picker{}});
    });
    connect(&state, &RoomsState::editorChanged, this, &RoomEditorPane::refresh);
    connect(&window, &WindowState::flagsChanged, this, &RoomEditorPane::refresh);
    // The state asks for the focus by signal, since it has no access to the field.
    connect(&state, &RoomsState::focusNameField, this, [this] { field->setFocus(Qt::OtherFocusReason); });
    connect(&access, &QuillAccessibilityAccess::changed, this, &RoomEditorPane::refresh);
    refresh();
}

void RoomEditorPane::setPickerAvailable(bool available) {
    // Stored and then applied by `refresh`, because the button also depends on the permission.
    pickerAvailable = available;
    refresh();
}

void RoomEditorPane::refresh() {
    // An editing ID means an existing room is being renamed; without one the same pane adds a
    // room.
    const bool renaming = state.editingRoomID().has_value();
    heading->setText(renaming ? renameTitle : addTitle);
    primary->setText(renaming ? saveButtonTitle : addButtonTitle);
    primary->setAccessibleName(primary->text());
    primary->updateGeometry();
    // Written only when it differs: `setText` moves the cursor to the end and clears the undo
    // history, which would disturb typing in the middle of a name. A draft changed elsewhere, such
    // as by the state itself, still reaches the field.
    if (field->text() != state.draft())
        field->setText(state.draft());
    primary->setEnabled(state.canSaveName());
    errorBox->setVisible(state.addError().has_value());
    error->setText(state.addError().value_or(QString()));
    const bool allowed = access.allowed();
    pick->setVisible(allowed && pickerAvailable);
    guide->setVisible(!allowed);
    // `isVisibleTo` tells whether each child would show if the slot did. `isVisible` would be
    // false while the pane or the slot is hidden, and the slot could then never come back. With
    // the permission granted but no picker available, both children are hidden, and the slot goes
    // too, with its extra space.
    pickSlot->setVisible(pick->isVisibleTo(pickSlot) || guide->isVisibleTo(pickSlot));
    // Disables the whole pane, cancel button included, while the window does not let a room action
    // start. The primary button becomes usable again only if `canSaveName` also allowed it above.
    setEnabled(windowState.canStartRoomAction());
}
