/*
 * Runs the room picker: folder tabs, a search field and a list that fills while a coroutine reads
 * names from the messenger. Choosing a folder or reloading goes through `load`, which resets the
 * state and makes a new request; `keyChanged` starts `loadJob` when the job does not yet hold that
 * request. Results are stored only while the request and its token are still current, so a
 * superseded read cannot mix into a newer one. `renderStrip` and `renderState` then bring the
 * widgets in line with the stored state.
 */
#include "picker/ChatPicker.h"

#include "appmodel/ErrorMessage.h"
#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "appmodel/picker/ChatNameModel.h"
#include "automation/KakaoTalk.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/OutsideText.h"
#include "kit/controls/ProductAccessibility.h"
#include "kit/controls/ProductControls.h"
#include "kit/controls/ProductFont.h"
#include "kit/controls/ProductSymbol.h"
#include "kit/controls/ProgressSpinner.h"
#include "kit/controls/QuillAccessibilityGuide.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/look/ArchivePalette.h"
#include "kit/look/PaletteSurface.h"
#include "picker/ChatNameDelegate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A folder that is not a tab gets the quiet folder's title.
QString folderTitle(const ChatFolder& folder) {
    if (const auto* tab = folder.asTab())
        return tab->name;
    return ChatPicker::quietTitle;
}

// One folder tab: a capsule, gold while selected.
class FolderTab : public QAbstractButton {
public:
    FolderTab(const ChatFolder& folder, bool selected, QWidget* parent)
        : QAbstractButton(parent), name(folderTitle(folder)), on(selected) {
        // The messenger's name for the tab, drawn here: as the button's text it must grab no mnemonic.
        setText(outsideText::actionText(name));
        setAccessibleName(name);
        setCursor(Qt::PointingHandCursor);
        // Decided once, so `sizeHint` and `paintEvent` agree: where the symbol set has no bell,
        // neither leaves room for it.
        quiet = folder.isQuiet() && productSymbol::isKnown(QStringLiteral("bell.slash"));
        QFont f = productFont::font(TextStyle::callout, interfaceScaleOf(parent),
                                    on ? QFont::DemiBold : QFont::Medium);
        setFont(f);
        // The selection is otherwise shown by colour and weight alone, which a screen reader
        // cannot tell.
        if (on)
            setAccessibleDescription(QStringLiteral("선택됨"));
    }
    bool isOn() const { return on; }
    // Must match the insets of `paintEvent`: 12 on each side, and a bell as wide as the text is
    // high plus a gap of 5. At scale 1, a quiet tab with a name 40 wide and text 16 high asks for
    // 40 + 21 + 24 = 85 by 28.
    QSize sizeHint() const override {
        const QFontMetrics m(font());
        const int symbol = quiet ? m.height() + S(this, 5) : 0;
        return {m.horizontalAdvance(name) + symbol + S(this, 24), m.height() + S(this, 12)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ArchivePalette palette = ArchivePalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        // The half-pixel inset keeps the antialiased edge inside the widget, and a radius of half
        // the height makes both ends round.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(capsule, on ? ArchivePalette::gold() : palette.hover);
        const QColor ink = on ? ArchivePalette::buttonInk() : palette.ink;
        QRect content = rect().adjusted(S(this, 12), 0, -S(this, 12), 0);
        if (quiet) {
            const int side = fontMetrics().height();
            productSymbol::paint(p, QRectF(content.left(), (height() - side) / 2.0, side, side),
                                 QStringLiteral("bell.slash"), ink);
            content.setLeft(content.left() + side + S(this, 5));
        }
        p.setPen(ink);
        p.setFont(font());
        p.drawText(content, Qt::AlignVCenter | Qt::AlignLeft, name);
    }

private:
    QString name;
    bool on;
    bool quiet = false;
};

} // namespace

// `access` is held by reference and must outlive the dialog. An empty `pick` makes choosing a room
// do nothing; an empty `cancel` lets the dialog close itself.
ChatPicker::ChatPicker(std::shared_ptr<KakaoTalk> kakao, QuillAccessibilityAccess& access,
                       std::function<void(const QString&)> pick, std::function<void()> cancel,
                       QWidget* parent)
    : QDialog(parent), kakao(std::move(kakao)), access(access), onPick(std::move(pick)),
      onCancel(std::move(cancel)), nameModel(new ChatNameModel(this)) {
    setObjectName(QStringLiteral("chat-picker"));
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);

    auto* header = new QHBoxLayout;
    auto* heading = new HeadingLabel(this);
    heading->setTextFormat(Qt::PlainText);
    heading->setText(title);
    heading->setAccessibleName(title);
    onInterfaceScale(heading, [heading] {
        heading->setFont(productFont::font(TextStyle::title, 1.0, QFont::DemiBold));
        QFont font = heading->font();
        // Replaces the size of the title style with 24 at the current scale, such as 36 at 1.5.
        // The floor of 1 is there because Qt rejects a pixel size of 0.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(Sf(heading, 24)))));
        heading->setFont(font);
    });
    heading->setObjectName(QStringLiteral("chat-picker-title"));
    paletteForeground(heading, PaletteRole::ink);
    header->addWidget(heading);
    header->addStretch(1);
    cancelBtn = new ArchiveButton(ArchiveButtonStyle::Kind::quiet, cancelTitle, this);
    cancelBtn->setObjectName(QStringLiteral("chat-picker-cancel"));
    cancelBtn->setAutoDefault(false);
    connect(cancelBtn, &QPushButton::clicked, this, &ChatPicker::reject);
    header->addWidget(cancelBtn);
    column->addLayout(header);
    auto* sub = paletteLabel(subtitle, 12, QFont::Normal, PaletteRole::secondary, this);
    sub->setWordWrap(true);
    column->addWidget(sub);

    pages = new QStackedWidget(this);
    listPage = new QWidget(pages);
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);

    strip = new QScrollArea(listPage);
    strip->setObjectName(QStringLiteral("folder-strip"));
    strip->setAccessibleName(stripName);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->viewport()->setAutoFillBackground(false);
    stripHolder = new QWidget;
    stripHolder->setAutoFillBackground(false);
    stripRow = new QHBoxLayout(stripHolder);
    strip->setWidget(stripHolder);
    // The scroll area fills the widget it holds; the canvas shows through instead.
    stripHolder->setAutoFillBackground(false);
    listColumn->addWidget(strip);

    auto* searchRow = new QHBoxLayout;
    search = new QLineEdit(listPage);
    search->setObjectName(QStringLiteral("chat-picker-search"));
    search->setPlaceholderText(searchPlaceholder);
    search->setAccessibleName(searchPlaceholder);
    search->setClearButtonEnabled(true);
    connect(search, &QLineEdit::textChanged, this, &ChatPicker::setQuery);
    // The icon alone; the title where the symbol set has no drawing of it.
    const bool reloadDrawn = productSymbol::isKnown(QStringLiteral("arrow.clockwise"));
    reloadBtn =
        new ArchiveButton(ArchiveButtonStyle::Kind::outline, reloadDrawn ? QString() : reloadTitle, listPage);
    reloadBtn->setObjectName(QStringLiteral("chat-picker-reload"));
    if (reloadDrawn)
        reloadBtn->setLeadingSymbol(QStringLiteral("arrow.clockwise"));
    reloadBtn->setAccessibleName(reloadTitle);
    reloadBtn->setToolTip(reloadTitle);
    reloadBtn->setAutoDefault(false);
    connect(reloadBtn, &QPushButton::clicked, this, &ChatPicker::reload);
    searchRow->addWidget(search, 1);
    searchRow->addWidget(reloadBtn);
    listColumn->addLayout(searchRow);

    errorBox = new QWidget(listPage);
    auto* errorRow = new QHBoxLayout(errorBox);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.circle"), TextStyle::callout,
                                       SymbolView::Tone::secondary, errorBox),
                        0, Qt::AlignTop);
    errorLabel = makeLabel(QString(), TextStyle::callout, std::nullopt, true, true, errorBox);
    errorLabel->setObjectName(QStringLiteral("chat-picker-error"));
    errorRow->addWidget(errorLabel, 1);
    listColumn->addWidget(errorBox);

    loadingBox = new QWidget(listPage);
    auto* loadingRow = new QHBoxLayout(loadingBox);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new ProgressSpinner(loadingBox);
    spinner->setAccessibleName(loadingText);
    loadingRow->addWidget(spinner);
    loadingRow->addWidget(makeLabel(loadingText, TextStyle::callout, std::nullopt, true, false, loadingBox),
                          1);
    listColumn->addWidget(loadingBox);

    emptyLabel = makeLabel(QString(), TextStyle::body, std::nullopt, true, true, listPage);
    emptyLabel->setObjectName(QStringLiteral("chat-picker-empty"));
    listColumn->addWidget(emptyLabel);

    roomList = new QListView(listPage);
    roomList->setObjectName(QStringLiteral("chat-picker-rooms"));
    roomList->setModel(nameModel);
    roomList->setItemDelegate(new ChatNameDelegate(roomList));
    roomList->setFrameShape(QFrame::NoFrame);
    // Rows are as tall as the first, so a long list is laid out without asking each row.
    roomList->setUniformItemSizes(true);
    // Without a selection, the keyboard's place is the current index alone, which the delegate
    // highlights while the list has the focus.
    roomList->setSelectionMode(QAbstractItemView::NoSelection);
    roomList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    roomList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    roomList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets the hover state follow the pointer with no button held down, which the delegate's row
    // background depends on.
    roomList->setMouseTracking(true);
    roomList->viewport()->setAttribute(Qt::WA_Hover);
    roomList->viewport()->setAutoFillBackground(false);
    roomList->setAutoFillBackground(false);
    // Shared by mouse clicks and keyboard activation. It passes on the room's displayed name, not
    // its row, so a filtered list needs no mapping back to the full one.
    const auto choose = [this](const QModelIndex& index) {
        if (onPick && index.isValid())
            onPick(index.data(Qt::DisplayRole).toString());
    };
    connect(roomList, &QListView::clicked, this, choose);
    connect(roomList, &QListView::activated, this, choose);
    listColumn->addWidget(roomList, 1);
    moreIndicator = new ProgressSpinner(listPage);
    moreIndicator->setObjectName(QStringLiteral("chat-picker-more"));
    moreIndicator->setAccessibleName(moreLoading);
    listColumn->addWidget(moreIndicator);
    // Takes the spare height while the list is hidden, so a message stays at the top instead of
    // drifting down. While the list is shown, its stretch of 1 wins over this 0.
    listColumn->addStretch(0);
    pages->addWidget(listPage);

    auto* card = new PaletteSurface(PaletteRole::hover, pages);
    card->setCornerRadius(8);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->addWidget(new QuillAccessibilityGuide([&access] { access.openSettings(); },
                                                      [&access] { access.refresh(); }, reason, card));
    // The page, not the card, goes into the stack: a stacked page is stretched to full size, and
    // the stretch below the card lets the card keep its own height.
    auto* cardPage = new QWidget(pages);
    auto* cardColumn = new QVBoxLayout(cardPage);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->addWidget(card);
    cardColumn->addStretch(1);
    permissionCard = cardPage;
    pages->addWidget(cardPage);
    column->addWidget(pages, 1);

    onInterfaceScale(this, [this, column, header, listColumn, searchRow, cardLayout] {
        const int pad = S(this, 24);
        column->setContentsMargins(pad, pad, pad, pad);
        column->setSpacing(S(this, 12));
        header->setSpacing(S(this, 8));
        listColumn->setSpacing(S(this, 8));
        searchRow->setSpacing(S(this, 8));
        stripRow->setContentsMargins(0, S(this, 1), 0, S(this, 1));
        stripRow->setSpacing(S(this, 6));
        cardLayout->setContentsMargins(S(this, 14), S(this, 14), S(this, 14), S(this, 14));
        setFixedSize(S(this, 548), S(this, 438));
        // A tab takes its font once, in its constructor, so a new scale needs new tabs.
        renderStrip();
    });

    // A granted permission lets `keyChanged` start a read that was held back, and a withdrawn one
    // cancels it. `renderState` then swaps the list and the permission card.
    connect(&access, &QuillAccessibilityAccess::changed, this, [this] {
        keyChanged();
        renderState();
    });
    // The permission is switched in the system's settings, outside this application, so coming
    // back to the front is the moment to read it again.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationBecameActive();
    });
    // `keyChanged` stays last: a QCoro task runs at once up to its first suspension, so a read
    // started here already touches the widgets built above.
    renderStrip();
    renderState();
    keyChanged();
}

// The coroutine can outlive the dialog. Cancelling tells the read to stop, and its QPointer to the
// dialog turns null.
ChatPicker::~ChatPicker() {
    job.cancel();
}

// The quiet folder comes after the messenger's own tabs, and only once a listing has reported it.
std::vector<ChatFolder> ChatPicker::visibleFolders() const {
    std::vector<ChatFolder> out = folderTabs;
    if (quietAvailable)
        out.push_back(ChatFolder::quiet());
    return out;
}

const std::vector<ChatNameOption>& ChatPicker::rooms() const {
    return nameModel->rooms();
}

std::vector<ChatNameOption> ChatPicker::filteredRooms() const {
    return nameModel->filtered();
}

// Called by the search field as well as from code. `query` is set before the field, so the
// `textChanged` that `setText` emits finds equal text and returns at once. Text typed by the user
// is not written back, which would move the cursor to the end.
void ChatPicker::setQuery(const QString& text) {
    if (query == text)
        return;
    query = text;
    if (search->text() != text)
        search->setText(text);
    nameModel->setQuery(text);
    renderState();
}

// Pressing the selected tab does nothing, except after a failed read, when it tries again.
void ChatPicker::pressFolder(const ChatFolder& folder) {
    if (selected == folder && !failure)
        return;
    load(folder);
}

// Prefers `selected`, because a listing may have named the folder it reads after a request that
// named none.
void ChatPicker::reload() {
    load(selected ? selected : current.folder);
}

void ChatPicker::applicationBecameActive() {
    access.refresh();
}

void ChatPicker::load(const std::optional<ChatFolder>& folder) {
    nameModel->clear();
    isLoading = true;
    failure.reset();
    selected = folder;
    // The revision makes a reload of the same folder a different request: folder A at revision 3
    // becomes folder A at revision 4. Without it `keyChanged` would find an equal key and start
    // nothing.
    current = LoadRequest{folder, current.revision + 1};
    renderStrip();
    renderState();
    keyChanged();
}

// Can be called after any change to the request or the permission: it starts a read only when
// allowed and when the job does not already hold `current`. A request made without the permission
// stays in `current` until the permission arrives.
void ChatPicker::keyChanged() {
    if (!access.allowed()) {
        job.cancel();
        return;
    }
    if (job.key() == current)
        return;
    const CancelToken token = job.restart(current);
    // Nobody awaits the task; it runs on by itself and reports through the dialog's state.
    loadJob(this, kakao, current, token);
}

// Takes its arguments by value because it runs on after the caller has returned. The shared
// pointer keeps the messenger object alive during the read, and the QPointer shows whether the
// dialog is still there.
QCoro::Task<void> ChatPicker::loadJob(QPointer<ChatPicker> self, std::shared_ptr<KakaoTalk> kakao,
                                      LoadRequest request, CancelToken token) {
    if (!self || !kakao || !self->access.allowed())
        co_return;
    // Repeats the reset of `load`, since the first read and one started by a permission change do
    // not pass through it.
    self->nameModel->clear();
    self->isLoading = true;
    self->failure.reset();
    self->renderState();
    KakaoTalk::FoldersCallback onFolders = [self, request, token](const std::vector<ChatFolder>& folders,
                                                                  const std::optional<ChatFolder>& reading,
                                                                  std::optional<bool> quiet) {
        // A late call from a replaced read is dropped here, before it can overwrite the newer
        // read's folders. The batch callback does the same for rooms.
        if (!self || !self->job.isCurrent(request, token))
            return;
        self->folderTabs = folders;
        // A listing that cannot yet tell which folder it reads keeps the folder the user chose.
        self->selected = reading ? reading : request.folder;
        // No value means the listing does not know yet, so the earlier answer stands.
        if (quiet)
            self->quietAvailable = *quiet;
        self->renderStrip();
    };
    // Rooms are appended as they arrive, so the list can be used before the read has ended.
    KakaoTalk::BatchCallback onBatch = [self, request, token](const std::vector<ChatNameOption>& batch) {
        if (!self || !self->job.isCurrent(request, token))
            return;
        self->nameModel->append(batch);
        self->renderState();
    };
    std::exception_ptr error;
    bool cancelled = false;
    try {
        co_await kakao->listRoomNames(request.folder, std::move(onFolders), std::move(onBatch), token);
    } catch (const Cancelled&) {
        cancelled = true;
    } catch (...) {
        error = std::current_exception();
    }
    // Checked again because the dialog may have closed or another folder may have been pressed
    // during the wait. `isLoading` is left alone in that case, since a newer read may have set it.
    if (cancelled || !self || !self->job.isCurrent(request, token))
        co_return;
    // Rooms that arrived before the failure stay in the model, so the error and a partial list can
    // be shown together.
    if (error)
        self->failure = automationErrorMessage(error);
    self->isLoading = false;
    self->renderState();
}

void ChatPicker::renderStrip() {
    // `deleteLater` is needed because this can run inside a tab's own click, by way of
    // `pressFolder` and `load`; deleting the tab directly would destroy the sender during its
    // signal. Deleting the layout item does not delete its widget, and the stretch at the end has
    // none.
    while (QLayoutItem* item = stripRow->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const std::vector<ChatFolder> tabs = visibleFolders();
    for (const ChatFolder& folder : tabs) {
        auto* tab = new FolderTab(folder, selected == folder, stripHolder);
        tab->setObjectName(QStringLiteral("folder-tab"));
        // The folder is captured by copy, as `tabs` is gone by the time of a click.
        connect(tab, &QAbstractButton::clicked, this, [this, folder] { pressFolder(folder); });
        stripRow->addWidget(tab);
    }
    stripRow->addStretch(1);
    strip->setVisible(!tabs.empty());
    int height = 0;
    for (FolderTab* tab : stripHolder->findChildren<FolderTab*>())
        height = std::max(height, tab->sizeHint().height());
    // The extra 2 is the row's margin of 1 above and below: tabs 28 high give a strip of 30 at
    // scale 1.
    strip->setFixedHeight(height + S(this, 2));
}

// Derives what is shown from the permission, the model, `isLoading` and `failure`, so it can be
// called after any change to them. With no rows, a running read shows the loading line and a
// finished one the empty text, unless it failed; with rows, a running read shows the small spinner
// below the list.
void ChatPicker::renderState() {
    pages->setCurrentWidget(access.allowed() ? listPage : permissionCard);
    reloadBtn->setEnabled(!isLoading);
    errorBox->setVisible(failure.has_value());
    errorLabel->setText(failure.value_or(QString()));
    const bool empty = nameModel->rowCount() == 0;
    loadingBox->setVisible(empty && isLoading);
    const bool showEmpty = empty && !isLoading && !failure;
    emptyLabel->setVisible(showEmpty);
    // With a search text the emptiness is put down to the search, otherwise to the folder.
    emptyLabel->setText(query.isEmpty() ? noRooms : noMatches);
    roomList->setVisible(!empty);
    moreIndicator->setVisible(!empty && isLoading);
}

// The cancel button, Escape and the window's close meet here; given a callback, the owner decides
// when the dialog goes away.
void ChatPicker::reject() {
    if (onCancel)
        onCancel();
    else
        QDialog::reject();
}

// Paints the canvas that shows through the strip and the list, whose own backgrounds are switched
// off.
void ChatPicker::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ArchivePalette::of(this).canvas);
}
