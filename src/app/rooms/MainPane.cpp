/*
 * Draws the head of the main column from the room state, the action state and the accessibility
 * permission, and keeps it in step with their change signals. Two paths run side by side:
 * `refresh` redraws the heading, subtitle and permission card, while `refreshActivity` throws the
 * activity line away and builds it again. Texts come from the static `subtitle` and
 * `activityText`, which depend only on their arguments. `arrange` then decides whether the action
 * controls stand beside the heading or below it, so it has to run after whatever changes the
 * width, the scale or the controls.
 */
#include "rooms/MainPane.h"

#include "appmodel/actions/RoomActionState.h"
#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "appmodel/rooms/RoomsState.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/ProductControls.h"
#include "kit/controls/ProgressSpinner.h"
#include "kit/controls/QuillAccessibilityGuide.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/look/PaletteSurface.h"
#include "rooms/PaneTitle.h"

#include <QBoxLayout>
#include <QLabel>
#include <QUrl>

namespace {

// The date with its month named (abbreviated where the locale abbreviates it) and the short time.
QString abbreviatedDateTime(const QDateTime& time, const QLocale& locale) {
    // Converted once, so the date and the time below both belong to the user's own zone, even when
    // the conversion moves the time past midnight.
    const QDateTime local = time.toLocalTime();
    if (locale.language() == QLocale::Korean)
        return locale.toString(local, QStringLiteral("yyyy년 M월 d일 AP h:mm"));
    // The order month, day, year is fixed here; the locale supplies just the month's name and the
    // time format. In US English, 5 March 2024 at 14:07 gives "Mar 5, 2024, 2:07 PM".
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

// A symbol and a plain-text line, wrapping when long.
QWidget* symbolLine(const QString& symbol, const QString& text, PaletteRole role, double px,
                    QFont::Weight weight, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* icon = new SymbolView(symbol, TextStyle::callout, SymbolView::Tone::custom, box);
    auto* label = paletteLabel(text, px, weight, role, box);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("activity-text"));
    // The icon takes a finished colour instead of a role, so the callback looks the role up in the
    // label's palette and passes on the result.
    onInterfaceScale(box, [box, row, icon, label, role] {
        row->setSpacing(S(box, 6));
        icon->setTone(SymbolView::Tone::custom, paletteColor(ArchivePalette::of(label), role));
    });
    // Aligned to the top, the icon stays beside the first line when the label wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    return box;
}

} // namespace

MainPane::MainPane(RoomsState& state, RoomActionState& action, QuillAccessibilityAccess& access,
                   OpenLink open, QWidget* parent)
    : QWidget(parent), state(state), action(action), access(access), open(std::move(open)) {
    setObjectName(QStringLiteral("main-pane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    headingBox = new QWidget(this);
    auto* headingColumn = new QVBoxLayout(headingBox);
    headingColumn->setContentsMargins(0, 0, 0, 0);
    heading = new PaneTitle(QString(), headingBox);
    heading->setObjectName(QStringLiteral("pane-title"));
    sub = new QLabel(headingBox);
    sub->setObjectName(QStringLiteral("pane-subtitle"));
    sub->setTextFormat(Qt::PlainText);
    productFont::apply(sub, TextStyle::callout);
    paletteForeground(sub, PaletteRole::secondary);
    headingColumn->addWidget(heading);
    headingColumn->addWidget(sub);
    headingBox->setMinimumWidth(150);

    // A plain QBoxLayout, because `arrange` switches its direction between a row and a column.
    top = new QBoxLayout(QBoxLayout::LeftToRight);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(headingBox, 1);
    column->addLayout(top);

    guide = new PaletteSurface(PaletteRole::hover, this);
    static_cast<PaletteSurface*>(guide)->setCornerRadius(8);
    auto* guideLayout = new QVBoxLayout(guide);
    // The guide's callbacks keep a reference to `access`, as the pane itself does, so that object
    // has to outlive the pane.
    guideLayout->addWidget(new QuillAccessibilityGuide(
        [&access] { access.openSettings(); }, [&access] { access.refresh(); }, permissionReason, guide));
    column->addWidget(guide);

    activitySlot = new QVBoxLayout;
    activitySlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(activitySlot);

    onInterfaceScale(this, [this, column, headingColumn, guideLayout] {
        column->setSpacing(S(this, 10));
        headingColumn->setSpacing(S(this, 7));
        guideLayout->setContentsMargins(S(this, 14), S(this, 14), S(this, 14), S(this, 14));
        // `arrange` reads this minimum back as the heading's share of the row, so it has to be
        // scaled before the call below.
        headingBox->setMinimumWidth(S(this, 150));
        arrange();
    });

    connect(&state, &RoomsState::selectionChanged, this, &MainPane::refresh);
    connect(&state, &RoomsState::roomsChanged, this, &MainPane::refresh);
    connect(&action, &RoomActionState::activityChanged, this, &MainPane::refreshActivity);
    connect(&access, &QuillAccessibilityAccess::changed, this, &MainPane::refresh);
    // The signals report later changes only; these two calls draw the state that exists already.
    refresh();
    refreshActivity();
}

std::optional<QString> MainPane::subtitle(const std::optional<SavedRoom>& room, int roomCount,
                                          const QLocale& locale) {
    // Without a room the subtitle counts the archive, with digits grouped by the locale: 1234
    // becomes "1,234" in Korean. A room that was never saved gets no value, which makes `refresh`
    // hide the label.
    if (!room)
        return QStringLiteral("등록한 채팅방 %1개").arg(locale.toString(roomCount));
    if (room->lastExportedAt)
        return QStringLiteral("최근 저장 · ") + abbreviatedDateTime(*room->lastExportedAt, locale);
    return std::nullopt;
}

QString MainPane::activityText(const RoomActivity& activity) {
    // The lambda is compiled for each alternative of the activity. The last else answers for
    // whichever type is not named above it, so a new alternative needs its own branch or it will
    // read as a finished TXT save.
    return std::visit(
        [](const auto& a) -> QString {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, RoomActivity::Working>)
                return a.text;
            else if constexpr (std::is_same_v<T, RoomActivity::Downloaded>) {
                // With 12 saved, 1 failed and 3 skipped, the result is "다운로드 12개 완료 · 저장 실패 1개 ·
                // 만료 표시 3개 건너뜀"; with none skipped, the last part is left off.
                QString text =
                    QStringLiteral("다운로드 %1개 완료 · 저장 실패 %2개").arg(a.saved).arg(a.failed);
                if (a.skipped >= 1)
                    text += QStringLiteral(" · 만료 표시 %1개 건너뜀").arg(a.skipped);
                return text;
            } else if constexpr (std::is_same_v<T, RoomActivity::Failed>)
                return a.message;
            else if constexpr (std::is_same_v<T, RoomActivity::Opened>)
                return QStringLiteral("카카오톡에서 채팅방을 열었어요.");
            else if constexpr (std::is_same_v<T, RoomActivity::OpenedDrawer>)
                return QStringLiteral("카카오톡에서 첨부 서랍을 열었어요.");
            else
                return QStringLiteral("TXT 저장 완료");
        },
        activity.value);
}

void MainPane::setActions(QWidget* actions) {
    // Null clears the controls. The earlier widget is deleted from the event loop, so a handler
    // running inside it can still return; `actions` therefore has to be a different widget from
    // the current one.
    if (actionControls) {
        top->removeWidget(actionControls);
        actionControls->deleteLater();
    }
    actionControls = actions;
    if (actions) {
        actions->setParent(this);
        top->addWidget(actions, 0);
    }
    arrange();
}

void MainPane::refresh() {
    const std::optional<SavedRoom> room = state.selectedRoom();
    heading->setText(room ? room->name : archiveTitle);
    const std::optional<QString> text = subtitle(room, static_cast<int>(state.rooms().size()));
    // A hidden label takes no room in the layout, so a room without a subtitle leaves no blank
    // line under its name.
    sub->setVisible(text.has_value());
    sub->setText(text.value_or(QString()));
    guide->setVisible(!access.allowed());
    arrange();
}

void MainPane::refreshActivity() {
    // Each kind of activity has its own widget tree, so the old line is replaced instead of
    // updated. The pointer is cleared before the early return below, which makes `activityLine`
    // null while there is nothing to show.
    if (activityView) {
        activitySlot->removeWidget(activityView);
        activityView->deleteLater();
        activityView = nullptr;
    }
    const std::optional<RoomActivity> activity = action.visibleActivity();
    if (!activity)
        return;
    const QString text = activityText(*activity);
    QWidget* view = nullptr;
    if (std::holds_alternative<RoomActivity::Working>(activity->value)) {
        view = new QWidget(this);
        auto* row = new QHBoxLayout(view);
        row->setContentsMargins(0, 0, 0, 0);
        auto* spinner = new ProgressSpinner(view);
        // The spinner has no text of its own, so it carries the activity's text for screen
        // readers.
        spinner->setAccessibleName(text);
        row->addWidget(spinner);
        row->addWidget(paletteLabel(text, 12, QFont::Normal, PaletteRole::secondary, view), 1);
    } else if (const auto* download = std::get_if<RoomActivity::Downloaded>(&activity->value)) {
        view = new QWidget(this);
        auto* stack = new QVBoxLayout(view);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(S(this, 6));
        stack->addWidget(symbolLine(QStringLiteral("checkmark.circle"), text, PaletteRole::secondary, 13,
                                    QFont::Normal, view));
        // The button needs a folder to open; without one the line stays a plain message. Its
        // number is `organized`, not the `saved` count in the text above it.
        if (download->folder) {
            auto* button =
                new ArchiveButton(ArchiveButtonStyle::Kind::outline,
                                  QStringLiteral("채팅방 폴더 열기 · %1개").arg(download->organized), view);
            button->setObjectName(QStringLiteral("open-room-folder"));
            button->setLeadingSymbol(QStringLiteral("folder"));
            // Copied for the click handler, which outlives the local `activity` that `download`
            // points into.
            const QString folder = *download->folder;
            connect(button, &QPushButton::clicked, this, [this, folder] {
                if (open)
                    open(QUrl::fromLocalFile(folder));
            });
            stack->addWidget(button, 0, Qt::AlignLeft);
        }
    } else if (std::holds_alternative<RoomActivity::Failed>(activity->value)) {
        view = symbolLine(QStringLiteral("exclamationmark.circle"), text, PaletteRole::secondary, 13,
                          QFont::Normal, this);
    } else if (std::holds_alternative<RoomActivity::Exported>(activity->value)) {
        view = symbolLine(QStringLiteral("checkmark.circle.fill"), text, PaletteRole::ink, 12,
                          QFont::DemiBold, this);
    } else {
        // Opened and OpenedDrawer end up here.
        view = symbolLine(QStringLiteral("checkmark.circle"), text, PaletteRole::secondary, 13, QFont::Normal,
                          this);
    }
    view->setObjectName(QStringLiteral("activity-line"));
    activityView = view;
    activitySlot->addWidget(view);
}

// The heading and the actions side by side when both fit, else the actions under the heading.
void MainPane::arrange() {
    // With no controls there is nothing to fit, and the heading has the row to itself.
    if (!actionControls) {
        top->setDirection(QBoxLayout::LeftToRight);
        return;
    }
    // Measured with the heading's minimum width, not the title's length, so a long title wraps or
    // is cut before it pushes the controls down. At scale 1, controls 320 wide need 150 + 18 + 320
    // = 488: a pane of 488 keeps one row, one of 487 stacks.
    const int needed = headingBox->minimumWidth() + S(this, 18) + actionControls->sizeHint().width();
    const bool wide = width() >= needed;
    top->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    top->setSpacing(S(this, wide ? 18 : 14));
    // In the stacked form the left alignment also keeps the controls at their own width instead of
    // stretching them across the pane.
    top->setAlignment(actionControls, wide ? Qt::AlignVCenter : Qt::AlignLeft);
}

void MainPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}
