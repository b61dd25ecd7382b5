/*
 * Builds one saved transcript's row from real widgets: an icon tile, a title that wraps, a column
 * for the save time and a column with two buttons, with a rule beneath. The constructor creates
 * and connects the parts, while the scaled margins, spacings and column widths are set in a
 * callback tied to the interface scale. The title is cut to the label's width, so each resize fits
 * it again from the full text. Hover is a flag set by the enter and leave events and read by
 * paintEvent().
 */
#include "archive/ArchiveFileRow.h"

#include "appmodel/Desktop.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/OutsideText.h"
#include "kit/controls/ProductSymbol.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/look/ArchivePalette.h"
#include "kit/look/PaletteSurface.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

const QString noSavedTime = QStringLiteral("저장 시간 정보 없음");
const QString pdfTitle = QStringLiteral("PDF 만들기…");
const QString revealTitle = QStringLiteral("파일 관리자에서 보기");

// The icon tile before the title.
class IconTile : public QWidget {
public:
    explicit IconTile(QWidget* parent) : QWidget(parent) {
        // The size is fixed in scaled pixels, so it has to be set again when the scale changes.
        onInterfaceScale(this, [this] { setFixedSize(S(this, 33), S(this, 38)); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ArchivePalette palette = ArchivePalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), Sf(this, 7), Sf(this, 7));
        p.fillPath(tile, palette.hover);
        // Centres the symbol: at scale 1 it is 17 wide in a tile of 33 by 38 and starts at 8 and
        // 10.5.
        const double side = Sf(this, 17);
        productSymbol::paint(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                             QStringLiteral("text.bubble.fill"), palette.selectionIcon);
    }
};

} // namespace

QStringList ArchiveFileRow::savedLines(const SavedTranscript& transcript, const QLocale& locale) {
    // A single line tells the constructor that the time is unknown, and it picks the paler colour
    // by that count.
    if (!transcript.savedAt)
        return {noSavedTime};
    const QDateTime local = transcript.savedAt->toLocalTime();
    // Year in its own digits, month and day with two each, in the locale's order.
    QString date = locale.dateFormat(QLocale::ShortFormat);
    // Each run of a letter is replaced whole, whatever its length: "M/d/yy" becomes "MM/dd/yyyy".
    // The order of the three steps does not matter, as none inserts a letter another looks for.
    date.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    date.replace(QRegularExpression(QStringLiteral("M+")), QStringLiteral("MM"));
    date.replace(QRegularExpression(QStringLiteral("d+")), QStringLiteral("dd"));
    QString time = locale.toString(local.time(), QLocale::ShortFormat);
    // The number appears from the second save on; a sequence of 1 leaves the time bare.
    if (transcript.sequence >= 2)
        time += QStringLiteral(" · %1번째").arg(transcript.sequence);
    return {locale.toString(local.date(), date), time};
}

ArchiveFileRow::ArchiveFileRow(SavedTranscript transcript, bool busy, std::function<void()> makePDF,
                               Desktop& desktop, QWidget* parent)
    : QWidget(parent), file(std::move(transcript)), makePDF(std::move(makePDF)) {
    setObjectName(QStringLiteral("archive-file-row"));
    setAttribute(Qt::WA_Hover);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* line = new QHBoxLayout;
    outer->addLayout(line);
    outer->addWidget(new PaletteRule(Qt::Horizontal, this));

    auto* titleBox = new QHBoxLayout;
    titleBox->addWidget(new IconTile(this));
    title = paletteLabel(file.title, 14, QFont::DemiBold, PaletteRole::ink, this);
    title->setObjectName(QStringLiteral("archive-row-title"));
    title->setWordWrap(true);
    outsideText::setToolTip(title, QFileInfo(file.path).fileName());
    // The label's own wish for width is ignored, so a long title cannot widen the row; it gets
    // what the two columns leave.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleBox->addWidget(title, 1);
    line->addLayout(titleBox, 1);

    auto* saved = new QVBoxLayout;
    const QStringList lines = savedLines(file);
    for (int i = 0; i < lines.size(); ++i) {
        // With two lines the date is in ink and the time is paler; a line on its own is paler too.
        QLabel* label =
            paletteLabel(lines[i], 11, QFont::Normal,
                         lines.size() == 2 && i == 0 ? PaletteRole::ink : PaletteRole::secondary, this);
        label->setObjectName(i == 0 ? QStringLiteral("archive-row-date")
                                    : QStringLiteral("archive-row-time"));
        saved->addWidget(label);
    }
    // The lines sit in a widget of their own because a fixed width can be set on a widget, not on
    // a layout.
    auto* savedColumn = new QWidget(this);
    savedColumn->setLayout(saved);
    saved->setContentsMargins(0, 0, 0, 0);
    line->addWidget(savedColumn);

    auto* actions = new QHBoxLayout;
    // The stretch comes first, so the buttons gather at the right edge when the column is wider
    // than they are.
    actions->addStretch(1);
    pdfButton = new ArchiveButton(ArchiveButtonStyle::Kind::outline, pdfTitle, this);
    pdfButton->setObjectName(QStringLiteral("archive-row-pdf"));
    pdfButton->setLeadingSymbol(QStringLiteral("doc.richtext"));
    auto* reveal = new ArchiveButton(ArchiveButtonStyle::Kind::quiet, QString(), this);
    reveal->setObjectName(QStringLiteral("archive-row-reveal"));
    reveal->setLeadingSymbol(QStringLiteral("folder"));
    // This button shows only a symbol, so its title has to come from the tooltip and the
    // accessible name.
    reveal->setToolTip(revealTitle);
    reveal->setAccessibleName(revealTitle);
    actions->addWidget(pdfButton);
    actions->addWidget(reveal);
    auto* actionColumn = new QWidget(this);
    actionColumn->setLayout(actions);
    actions->setContentsMargins(0, 0, 0, 0);
    line->addWidget(actionColumn);

    connect(pdfButton, &QPushButton::clicked, this, [this] {
        // An empty function is allowed and the click then does nothing; calling it would throw.
        if (this->makePDF)
            this->makePDF();
    });
    const QString path = file.path;
    // The path is copied, but the Desktop is held by reference and must outlive this row.
    connect(reveal, &QPushButton::clicked, this, [&desktop, path] { desktop.reveal(path); });
    setBusy(busy);

    // The captured layouts and columns are pointers to parts this row owns, so they live as long
    // as it does.
    onInterfaceScale(this, [=, this] {
        line->setContentsMargins(S(this, 9), S(this, 10), S(this, 9), S(this, 10));
        line->setSpacing(S(this, 14));
        titleBox->setSpacing(S(this, 9));
        saved->setSpacing(S(this, 3));
        actions->setSpacing(S(this, 4));
        savedColumn->setFixedWidth(S(this, savedColumnWidth));
        // Never squeezed: at least its width, and as wide as its buttons need.
        actionColumn->setMinimumWidth(std::max(S(this, actionsColumnWidth), actions->sizeHint().width()));
        // The extra pixel is for the rule: 65 at scale 1.
        setMinimumHeight(S(this, 64) + 1);
    });
}

void ArchiveFileRow::setBusy(bool busy) {
    // Only making a PDF waits for the window; showing the file stays possible.
    pdfButton->setEnabled(!busy);
}

void ArchiveFileRow::fitTitle() {
    // At most two lines; a longer title is cut in its middle.
    const QFontMetrics metrics(title->font());
    // The floor keeps the measuring sensible while the label has little or no width, as before its
    // first layout.
    const int width = std::max(40, title->width());
    QString shown = file.title;
    // Starts from the full title, not the text on show, so a row made wider again gets back what
    // was cut. The tall box lets the text wrap freely, and its height tells whether it needs more
    // than two lines.
    if (metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, shown).height() >
        2 * metrics.lineSpacing())
        shown = metrics.elidedText(file.title, Qt::ElideMiddle, width * 2 - metrics.averageCharWidth() * 4);
    // Setting the text makes the layout reconsider its sizes, which can lead to another resize; an
    // unchanged title must not start that.
    if (title->text() != shown)
        title->setText(shown);
}

void ArchiveFileRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTitle();
}

void ArchiveFileRow::enterEvent(QEnterEvent* event) {
    isHovered = true;
    update();
    QWidget::enterEvent(event);
}

void ArchiveFileRow::leaveEvent(QEvent* event) {
    isHovered = false;
    update();
    QWidget::leaveEvent(event);
}

void ArchiveFileRow::paintEvent(QPaintEvent*) {
    if (!isHovered)
        return;
    // The bottom pixel is left out, so the hover colour stays off the rule.
    QPainter(this).fillRect(QRect(0, 0, width(), height() - 1), ArchivePalette::of(this).hover);
}
