/*
 * Shows the saved transcripts under a header with count, search, progress and refresh, as one body
 * at a time: the list, a notice, an empty-archive card or nothing. ArchiveModel decides the body
 * and the rows; its contentsChanged signal runs rebuild(), which updates the header and swaps the
 * body only when its kind changed or a room selection came or went. Search and refresh input goes
 * into ArchiveState, and the widgets are set from that state. refreshBusy() also has signals of
 * its own, because loading and window flags can change without new contents.
 */
#include "archive/SavedTranscriptsPane.h"

#include "appmodel/Desktop.h"
#include "appmodel/archive/ArchiveModel.h"
#include "appmodel/archive/ArchiveState.h"
#include "appmodel/archive/TranscriptOpener.h"
#include "appmodel/rooms/RoomsState.h"
#include "appmodel/window/WindowState.h"
#include "archive/ArchiveFileList.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/ProductSymbol.h"
#include "kit/controls/ProgressSpinner.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/look/PaletteSurface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString searchLabel = QStringLiteral("대화 파일 찾기");
const QString clearLabel = QStringLiteral("검색 지우기");
const QString refreshLabel = QStringLiteral("저장한 대화 새로고침");
const QString readingLabel = QStringLiteral("대화 파일 읽는 중");
const QString listingLabel = QStringLiteral("저장한 대화 확인 중");
const QString noMatch = QStringLiteral("일치하는 대화 파일이 없어요.");
const QString unreadable =
    QStringLiteral("기본 저장 폴더를 읽을 수 없어요. 왼쪽 아래에서 폴더를 확인해 주세요.");
const QString emptyTitle = QStringLiteral("아직 저장된 대화가 없어요");
const QString emptyForRoom = QStringLiteral("위의 TXT 저장으로 이 채팅방의 대화를 내보낼 수 있어요.");
const QString emptyForAll =
    QStringLiteral("채팅방을 등록해 대화를 저장하거나, 받은 TXT를 열어 PDF로 만들 수 있어요.");
const QString addRoomTitle = QStringLiteral("채팅방 추가");

// A symbol in a palette colour, `px` large.
class SymbolView : public QWidget {
public:
    SymbolView(QString name, PaletteRole role, double px, QWidget* parent)
        : QWidget(parent), name(std::move(name)), role(role), px(px) {
        // `this->px` is the member; the plain name would mean the constructor's parameter, which
        // the lambda does not capture.
        onInterfaceScale(this, [this] { setFixedSize(S(this, this->px), S(this, this->px)); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        productSymbol::paint(p, QRectF(rect()), name, paletteColor(ArchivePalette::of(this), role));
    }

private:
    QString name;
    PaletteRole role;
    double px;
};

// A message line with its symbol, in the secondary colour.
QWidget* notice(const QString& symbol, const QString& text, double padding, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    onInterfaceScale(box, [box, row, padding] {
        row->setContentsMargins(0, S(box, padding), 0, S(box, padding));
        row->setSpacing(S(box, 6));
    });
    row->addWidget(new SymbolView(symbol, PaletteRole::secondary, 14, box));
    QLabel* label = paletteLabel(text, 13, QFont::Normal, PaletteRole::secondary, box);
    // Wrapping and the stretch of 1 let a long message take the remaining width and grow downwards
    // instead of widening the pane.
    label->setWordWrap(true);
    row->addWidget(label, 1);
    box->setObjectName(QStringLiteral("archive-notice"));
    return box;
}

} // namespace

SavedTranscriptsPane::SavedTranscriptsPane(RoomsState& rooms, ArchiveState& archive, WindowState& window,
                                           TranscriptOpener& opener, Desktop& desktop, QWidget* parent)
    : QWidget(parent), rooms(rooms), archive(archive), windowState(window), opener(opener), desktop(desktop),
      rows(new ArchiveModel(rooms, archive, window, this)) {
    setObjectName(QStringLiteral("saved-transcripts"));
    column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    QLabel* heading = paletteHeading(title, 19, QFont::Bold, PaletteRole::ink, this);
    heading->setObjectName(QStringLiteral("archive-heading"));
    header->addWidget(heading);
    count = paletteLabel(QString(), 12, QFont::Medium, PaletteRole::secondary, this);
    count->setObjectName(QStringLiteral("archive-count"));
    header->addWidget(count);
    header->addStretch(1);

    auto* box = new PaletteSurface(PaletteRole::hover, this);
    box->setCornerRadius(7);
    searchBox = box;
    searchBox->setObjectName(QStringLiteral("archive-search-box"));
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->addWidget(
        new SymbolView(QStringLiteral("magnifyingglass"), PaletteRole::secondary, 12, searchBox));
    search = new QLineEdit(searchBox);
    search->setObjectName(QStringLiteral("archive-search"));
    search->setPlaceholderText(searchLabel);
    search->setAccessibleName(searchLabel);
    paletteTextField(search);
    searchRow->addWidget(search, 1);
    clearSearch = new ArchiveButton(ArchiveButtonStyle::Kind::quiet, QString(), searchBox);
    clearSearch->setObjectName(QStringLiteral("archive-search-clear"));
    clearSearch->setLeadingSymbol(QStringLiteral("xmark.circle.fill"));
    clearSearch->setAccessibleName(clearLabel);
    clearSearch->setToolTip(clearLabel);
    searchRow->addWidget(clearSearch);
    header->addWidget(searchBox);

    progress = new ProgressSpinner(this);
    progress->setObjectName(QStringLiteral("archive-progress"));
    header->addWidget(progress);

    refresh = new ArchiveButton(ArchiveButtonStyle::Kind::outline, QString(), this);
    refresh->setObjectName(QStringLiteral("archive-refresh"));
    refresh->setLeadingSymbol(QStringLiteral("arrow.clockwise"));
    refresh->setAccessibleName(refreshLabel);
    refresh->setToolTip(refreshLabel);
    header->addWidget(refresh);
    column->addLayout(header);

    // The list stays for the pane's life; the other bodies are made when they are shown.
    listBox = transcriptList();
    listBox->hide();
    column->addWidget(listBox);
    // Holds at most one replaceable body, so rebuild() can swap it without disturbing the list
    // above or the stretch below.
    bodySlot = new QVBoxLayout;
    bodySlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bodySlot);
    // Must stay the column's last item: rebuild() finds it as `count() - 1`.
    column->addStretch(1);

    onInterfaceScale(this, [=, this] {
        column->setSpacing(S(this, 14));
        header->setSpacing(S(this, 9));
        searchRow->setContentsMargins(S(this, 9), 0, S(this, 4), 0);
        searchRow->setSpacing(S(this, 6));
        searchBox->setMaximumWidth(S(this, 165));
        searchBox->setMinimumHeight(S(this, 32));
        QFont font = search->font();
        font.setPixelSize(S(this, 12));
        search->setFont(font);
    });

    // textEdited fires for typing but not for setText(), so refreshHeader() can write the state's
    // query into the field without sending it back.
    connect(search, &QLineEdit::textEdited, &archive, &ArchiveState::setFileQuery);
    // Clears the state, not the field: emptying the field in code would emit no textEdited and
    // leave the old query in place. refreshHeader() copies the state to the field.
    connect(clearSearch, &QPushButton::clicked, this, [&archive] { archive.setFileQuery(QString()); });
    connect(refresh, &QPushButton::clicked, &archive, &ArchiveState::bumpExportListRevision);
    connect(rows, &ArchiveModel::contentsChanged, this, &SavedTranscriptsPane::rebuild);
    connect(&window, &WindowState::flagsChanged, this, &SavedTranscriptsPane::refreshBusy);
    connect(&archive, &ArchiveState::exportListingChanged, this, &SavedTranscriptsPane::refreshBusy);
    connect(&archive, &ArchiveState::readingChanged, this, &SavedTranscriptsPane::refreshBusy);
    // Other rows (another room, another search, another listing) start at the top.
    connect(rows, &QAbstractItemModel::modelReset, fileList, &QAbstractItemView::scrollToTop);
    rebuild();
}

const ArchiveContents& SavedTranscriptsPane::contents() const {
    return rows->contents();
}

void SavedTranscriptsPane::rebuild() {
    const ArchiveContents& shown = rows->contents();
    // These two run before the early return, as the count, the query and the busy marks can change
    // while the body stays the same.
    refreshHeader();
    refreshBusy();
    const bool room = rooms.selectedRoom().has_value();
    // The room flag counts too: emptyArchive() has a different text and no button for a selected
    // room, so the same body kind must be rebuilt when a selection comes or goes. Moving from one
    // room to another keeps the flag, and with it the widget.
    if (shownBody == shown.body && room == forRoom)
        return;
    shownBody = shown.body;
    forRoom = room;

    if (body) {
        bodySlot->removeWidget(body);
        // Deleted later, so that a click handler still running in the old body, such as the add
        // button's, can finish first.
        body->deleteLater();
        body = nullptr;
        // The button was a child of the card; a kept pointer would dangle when refreshBusy() next
        // uses it.
        addRoom = nullptr;
    }
    // The list takes the pane's height and scrolls its rows itself; any other body sits at the top.
    const bool listed = shown.body == ArchiveBody::rows;
    listBox->setVisible(listed);
    // Exactly one of the two takes the spare height: 1 and 0 with the list shown, 0 and 1
    // otherwise, which pushes other bodies to the top.
    column->setStretchFactor(listBox, listed ? 1 : 0);
    column->setStretch(column->count() - 1, listed ? 0 : 1);
    switch (shown.body) {
    case ArchiveBody::rows:
        break;
    case ArchiveBody::noMatch:
        body = notice(QStringLiteral("magnifyingglass"), noMatch, 20, this);
        break;
    case ArchiveBody::folderUnreadable:
        body = notice(QStringLiteral("exclamationmark.circle"), unreadable, 14, this);
        break;
    // Both leave the slot empty; while a listing runs, the spinner in the header is the sign of
    // it.
    case ArchiveBody::nothingYet:
    case ArchiveBody::loading:
        break;
    case ArchiveBody::emptyArchive:
        body = emptyArchive(room);
        break;
    }
    if (body)
        bodySlot->addWidget(body);
    // Called again because an add button made just now did not exist at the first call and has not
    // yet got its enabled state.
    refreshBusy();
}

void SavedTranscriptsPane::refreshHeader() {
    const ArchiveContents& shown = rows->contents();
    count->setVisible(shown.showsCount);
    // QLocale groups the digits, so 1234 reads `1,234개` in a Korean locale.
    count->setText(QLocale().toString(shown.shown.size()) + QStringLiteral("개"));
    searchBox->setVisible(shown.showsSearch);
    // Writing the same text back would move the cursor to the end, which would disturb typing in
    // the middle of a query.
    if (search->text() != archive.fileQuery())
        search->setText(archive.fileQuery());
    clearSearch->setVisible(!archive.fileQuery().isEmpty());
}

void SavedTranscriptsPane::refreshBusy() {
    const bool reading = archive.readingTranscript();
    // One spinner serves both jobs; when both run, its name speaks of the file being read.
    progress->setVisible(archive.exportListLoading() || reading);
    progress->setAccessibleName(reading ? readingLabel : listingLabel);
    refresh->setEnabled(!archive.exportListLoading());
    const bool busy = !windowState.canStartRoomAction();
    // Null unless the empty card is shown with no room selected.
    if (addRoom)
        addRoom->setEnabled(!busy);
}

// Builds the column heads and the list as one box, so both hide together. It sets `fileList`, so
// it must run before the constructor connects to that list.
QWidget* SavedTranscriptsPane::transcriptList() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("archive-list-box"));
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* head = new PaletteSurface(PaletteRole::hover, box);
    head->setCornerRadius(6);
    auto* headRow = new QHBoxLayout(head);
    // Only the name column stretches; the other two get fixed widths below, to line up with the
    // rows.
    headRow->addWidget(
        paletteLabel(QStringLiteral("대화 파일"), 11, QFont::DemiBold, PaletteRole::secondary, head), 1);
    QLabel* saved =
        paletteLabel(QStringLiteral("저장 시각"), 11, QFont::DemiBold, PaletteRole::secondary, head);
    headRow->addWidget(saved);
    QLabel* actions =
        paletteLabel(QStringLiteral("파일 작업"), 11, QFont::DemiBold, PaletteRole::secondary, head);
    actions->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    headRow->addWidget(actions);
    stack->addWidget(head);

    fileList = new ArchiveFileList(box);
    fileList->setObjectName(QStringLiteral("archive-list"));
    fileList->setAccessibleName(title);
    fileList->setModel(rows);
    stack->addWidget(fileList, 1);
    connect(fileList, &ArchiveFileList::makePdfRequested, this, [this](const QModelIndex& index) {
        const SavedTranscript& transcript = rows->transcript(index.row());
        opener.preparePDF(transcript.path, transcript.title);
    });
    connect(fileList, &ArchiveFileList::revealRequested, this,
            [this](const QModelIndex& index) { desktop.reveal(rows->transcript(index.row()).path); });

    onInterfaceScale(box, [this, headRow, saved, actions] {
        headRow->setContentsMargins(S(this, 9), S(this, 10), S(this, 9), S(this, 10));
        headRow->setSpacing(S(this, 14));
        saved->setFixedWidth(S(this, ArchiveFileRowDelegate::savedColumnWidth));
        // As wide as the rows' actions column, which is never squeezed.
        const ArchiveFileRowDelegate::Geometry g =
            ArchiveFileRowDelegate::geometry(fileList, QRect(0, 0, 1000, 100));
        // The width is the distance from the saved column to the line's right end, less the
        // padding of 9 and the gap of 14 that the head's own layout adds. With a line ending at
        // 1000 and a saved column ending at 827, scale 1 gives 1000 - 9 - 827 - 14 = 150. Rounding
        // keeps a result such as 149.9 from losing a pixel.
        actions->setFixedWidth(
            int(std::lround(g.line.right() - Sf(this, 9) - g.saved.right() - Sf(this, 14))));
        // Two rows at least; the pane's height beyond that goes to the list.
        QStyleOptionViewItem option;
        option.widget = fileList;
        // The hint is asked with an invalid index, so the delegate must be able to answer without
        // a row.
        fileList->setMinimumHeight(2 * fileList->rowDelegate()->sizeHint(option, {}).height());
    });
    return box;
}

QWidget* SavedTranscriptsPane::emptyArchive(bool forRoom) {
    auto* card = new PaletteSurface(PaletteRole::hover, this);
    card->setObjectName(QStringLiteral("empty-archive"));
    card->setCornerRadius(12);
    auto* stack = new QVBoxLayout(card);
    auto* symbol = new SymbolView(QStringLiteral("tray.2.fill"), PaletteRole::selectionIcon, 30, card);
    stack->addWidget(symbol);
    auto* belowSymbol = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    stack->addSpacerItem(belowSymbol);
    stack->addWidget(paletteLabel(emptyTitle, 16, QFont::DemiBold, PaletteRole::ink, card));
    QLabel* explanation =
        paletteLabel(forRoom ? emptyForRoom : emptyForAll, 13, QFont::Normal, PaletteRole::secondary, card);
    explanation->setObjectName(QStringLiteral("empty-archive-text"));
    explanation->setWordWrap(true);
    stack->addWidget(explanation);
    QSpacerItem* aboveButton = nullptr;
    // With a room selected the text points to that room's own export, so no button is made and
    // `addRoom` stays null.
    if (!forRoom) {
        addRoom = new ArchiveButton(ArchiveButtonStyle::Kind::outline, addRoomTitle, card);
        addRoom->setObjectName(QStringLiteral("empty-archive-add"));
        addRoom->setLeadingSymbol(QStringLiteral("plus"));
        aboveButton = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        stack->addSpacerItem(aboveButton);
        stack->addWidget(addRoom, 0, Qt::AlignLeft);
        connect(addRoom, &QPushButton::clicked, this, [this] { rooms.beginNameEdit(std::nullopt); });
    }
    // Tied to the card, which owns the layout and through it the spacers captured here.
    onInterfaceScale(card, [card, stack, belowSymbol, aboveButton] {
        const int padding = S(card, 23);
        stack->setContentsMargins(padding, padding, padding, padding);
        stack->setSpacing(S(card, 9));
        belowSymbol->changeSize(0, S(card, 5), QSizePolicy::Minimum, QSizePolicy::Fixed);
        if (aboveButton)
            aboveButton->changeSize(0, S(card, 3), QSizePolicy::Minimum, QSizePolicy::Fixed);
        // changeSize() does not tell the layout, which would keep its cached sizes without this.
        stack->invalidate();
    });
    return card;
}
