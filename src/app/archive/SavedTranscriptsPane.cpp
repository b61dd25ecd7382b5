#include "archive/SavedTranscriptsPane.h"

#include "appmodel/archive/ArchiveState.h"
#include "appmodel/archive/TranscriptOpener.h"
#include "appmodel/rooms/RoomsState.h"
#include "appmodel/window/WindowState.h"
#include "archive/ArchiveFileRow.h"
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
    row->setContentsMargins(0, S(parent, padding), 0, S(parent, padding));
    row->setSpacing(S(parent, 6));
    row->addWidget(new SymbolView(symbol, PaletteRole::secondary, 14, box));
    QLabel* label = paletteLabel(text, 13, QFont::Normal, PaletteRole::secondary, box);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    box->setObjectName(QStringLiteral("archive-notice"));
    return box;
}

} // namespace

SavedTranscriptsPane::SavedTranscriptsPane(RoomsState& rooms, ArchiveState& archive, WindowState& window,
                                           TranscriptOpener& opener, Desktop& desktop, QWidget* parent)
    : QWidget(parent), rooms(rooms), archive(archive), windowState(window), opener(opener), desktop(desktop) {
    setObjectName(QStringLiteral("saved-transcripts"));
    auto* column = new QVBoxLayout(this);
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

    bodySlot = new QVBoxLayout;
    bodySlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bodySlot);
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

    connect(search, &QLineEdit::textEdited, &archive, &ArchiveState::setFileQuery);
    connect(clearSearch, &QPushButton::clicked, this, [&archive] { archive.setFileQuery(QString()); });
    connect(refresh, &QPushButton::clicked, &archive, &ArchiveState::bumpExportListRevision);
    connect(&archive, &ArchiveState::exportListingChanged, this, &SavedTranscriptsPane::rebuild);
    connect(&rooms, &RoomsState::selectionChanged, this, &SavedTranscriptsPane::rebuild);
    connect(&archive, &ArchiveState::fileQueryChanged, this, &SavedTranscriptsPane::rebuild);
    connect(&archive, &ArchiveState::exportListRequestChanged, this, &SavedTranscriptsPane::rebuild);
    connect(&window, &WindowState::flagsChanged, this, &SavedTranscriptsPane::refreshBusy);
    rebuild();
}

QList<ArchiveFileRow*> SavedTranscriptsPane::rows() const {
    return body ? body->findChildren<ArchiveFileRow*>() : QList<ArchiveFileRow*>{};
}

void SavedTranscriptsPane::rebuild() {
    const std::optional<SavedRoom> room = rooms.selectedRoom();
    ArchiveContents next = ArchiveContents::make(archive.currentListing(), archive.exportListLoading(),
                                                 room ? std::optional<QUuid>(room->id) : std::nullopt,
                                                 archive.exportsByRoom(), archive.fileQuery());
    // A listing that brings the same rows (every return to the application lists again) keeps the rows.
    const bool same =
        built && next.body == shown.body && next.shown == shown.shown && room.has_value() == forRoom;
    shown = std::move(next);
    refreshHeader();
    if (same) {
        refreshBusy();
        return;
    }
    built = true;
    forRoom = room.has_value();

    if (body) {
        bodySlot->removeWidget(body);
        body->deleteLater();
        body = nullptr;
        addRoom = nullptr;
    }
    switch (shown.body) {
    case ArchiveBody::rows:
        body = transcriptList();
        break;
    case ArchiveBody::noMatch:
        body = notice(QStringLiteral("magnifyingglass"), noMatch, 20, this);
        break;
    case ArchiveBody::folderUnreadable:
        body = notice(QStringLiteral("exclamationmark.circle"), unreadable, 14, this);
        break;
    case ArchiveBody::nothingYet:
    case ArchiveBody::loading:
        break;
    case ArchiveBody::emptyArchive:
        body = emptyArchive(room.has_value());
        break;
    }
    if (body)
        bodySlot->addWidget(body);
    refreshBusy();
}

void SavedTranscriptsPane::refreshHeader() {
    count->setVisible(shown.showsCount);
    count->setText(QLocale().toString(shown.shown.size()) + QStringLiteral("개"));
    searchBox->setVisible(shown.showsSearch);
    if (search->text() != archive.fileQuery())
        search->setText(archive.fileQuery());
    clearSearch->setVisible(!archive.fileQuery().isEmpty());
}

void SavedTranscriptsPane::refreshBusy() {
    const bool reading = archive.readingTranscript();
    progress->setVisible(archive.exportListLoading() || reading);
    progress->setAccessibleName(reading ? readingLabel : listingLabel);
    refresh->setEnabled(!archive.exportListLoading());
    const bool busy = !windowState.canStartRoomAction();
    for (ArchiveFileRow* row : rows())
        row->setBusy(busy);
    if (addRoom)
        addRoom->setEnabled(!busy);
}

QWidget* SavedTranscriptsPane::transcriptList() {
    auto* list = new QWidget(this);
    list->setObjectName(QStringLiteral("archive-list"));
    auto* stack = new QVBoxLayout(list);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* head = new PaletteSurface(PaletteRole::hover, list);
    head->setCornerRadius(6);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(S(this, 9), S(this, 10), S(this, 9), S(this, 10));
    headRow->setSpacing(S(this, 14));
    headRow->addWidget(
        paletteLabel(QStringLiteral("대화 파일"), 11, QFont::DemiBold, PaletteRole::secondary, head), 1);
    QLabel* saved =
        paletteLabel(QStringLiteral("저장 시각"), 11, QFont::DemiBold, PaletteRole::secondary, head);
    saved->setFixedWidth(S(this, ArchiveFileRow::savedColumnWidth));
    headRow->addWidget(saved);
    QLabel* actions =
        paletteLabel(QStringLiteral("파일 작업"), 11, QFont::DemiBold, PaletteRole::secondary, head);
    actions->setFixedWidth(S(this, ArchiveFileRow::actionsColumnWidth));
    actions->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    headRow->addWidget(actions);
    stack->addWidget(head);

    const bool busy = !windowState.canStartRoomAction();
    for (const SavedTranscript& transcript : shown.shown) {
        const QString path = transcript.path;
        const QString title = transcript.title;
        auto* row = new ArchiveFileRow(
            transcript, busy, [this, path, title] { opener.preparePDF(path, title); }, desktop, list);
        stack->addWidget(row);
    }
    return list;
}

QWidget* SavedTranscriptsPane::emptyArchive(bool forRoom) {
    auto* card = new PaletteSurface(PaletteRole::hover, this);
    card->setObjectName(QStringLiteral("empty-archive"));
    card->setCornerRadius(12);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(S(this, 23), S(this, 23), S(this, 23), S(this, 23));
    stack->setSpacing(S(this, 9));
    auto* symbol = new SymbolView(QStringLiteral("tray.2.fill"), PaletteRole::selectionIcon, 30, card);
    stack->addWidget(symbol);
    stack->addSpacing(S(this, 5));
    stack->addWidget(paletteLabel(emptyTitle, 16, QFont::DemiBold, PaletteRole::ink, card));
    QLabel* explanation =
        paletteLabel(forRoom ? emptyForRoom : emptyForAll, 13, QFont::Normal, PaletteRole::secondary, card);
    explanation->setObjectName(QStringLiteral("empty-archive-text"));
    explanation->setWordWrap(true);
    stack->addWidget(explanation);
    if (!forRoom) {
        addRoom = new ArchiveButton(ArchiveButtonStyle::Kind::outline, addRoomTitle, card);
        addRoom->setObjectName(QStringLiteral("empty-archive-add"));
        addRoom->setLeadingSymbol(QStringLiteral("plus"));
        stack->addSpacing(S(this, 3));
        stack->addWidget(addRoom, 0, Qt::AlignLeft);
        connect(addRoom, &QPushButton::clicked, this, [this] { rooms.beginNameEdit(std::nullopt); });
    }
    return card;
}
