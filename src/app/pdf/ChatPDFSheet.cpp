/*
 * Builds and drives the dialog that turns one transcript into a PDF. The constructor creates the
 * widgets for every phase once; after that the phase held in `current` and the chosen options
 * decide what refresh() shows, hides and disables. save() moves the phase to Writing, hands copies
 * of the inputs to a background job, and the job's outcome comes back as Saved or Failed. While
 * Writing, a name change, a second export and every way of dismissing the sheet are refused. The
 * preview is worked out by two static helpers, one picking at most two messages and one breaking
 * their text into at most two lines.
 */
#include "pdf/ChatPDFSheet.h"

#include "appmodel/Desktop.h"
#include "appmodel/ErrorMessage.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/OutsideText.h"
#include "kit/controls/ProductAccessibility.h"
#include "kit/controls/ProductSymbol.h"
#include "kit/controls/ProgressSpinner.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/look/ArchivePalette.h"
#include "kit/look/InterfaceFont.h"
#include "platform/BackgroundJob.h"
#include "platform/WorkerPools.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString heading = QStringLiteral("채팅 PDF 만들기");
const QString ownNameTitle = QStringLiteral("본인 이름");
const QString noOwnName = QStringLiteral("본인 표시 없음");
const QString attachmentsTitle = QStringLiteral("첨부 내보내기");
const QString photosLabel = QStringLiteral("사진 포함");
const QString filesLabel = QStringLiteral("파일 포함");
const QString photoTimesLabel = QStringLiteral("사진 파일명의 시각으로 연결");
const QString photoTimesHelp = QStringLiteral(
    "사진 파일명과 메시지의 발송 시각이 일치하고 후보가 하나로 정해질 때만 대화 위치에 넣어요.");
const QString folderNote = QStringLiteral("기본 저장 폴더의 채팅방 이름 폴더에 PDF와 원본 TXT를 저장해요.");
const QString previewTitle = QStringLiteral("미리보기");
const QString savedTitle = QStringLiteral("내보내기 완료");
const QString writingLabel = QStringLiteral("PDF를 만드는 중…");

// Formats with the default locale, so where that locale groups digits with commas 12345 messages
// read 12,345. The two-argument arg() fills both places in one pass.
QString countsLine(const ChatTranscript& transcript) {
    const QLocale locale;
    return QStringLiteral("메시지 %1개 · 참여자 %2명")
        .arg(locale.toString(transcript.messageCount), locale.toString(transcript.participants.size()));
}

// The quotation marks are joined to the name before it is isolated, so that mark and name stay one
// piece inside the Korean sentence.
QString warningText(const QString& name) {
    return QStringLiteral("기본 이름 %1을 이 대화에서 찾을 수 없어요. 본인 이름을 직접 선택해 주세요.")
        .arg(outsideText::isolated(QStringLiteral("‘") + name + QStringLiteral("’")));
}

// A QLabel guesses the format of its text by default, so a room or participant name containing
// tags would be rendered as markup. Labels that can carry transcript text go through here or set
// the plain format themselves.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The line has no colour of its own: it fills itself with its palette's Window colour, which
// repaint() sets for the widgets listed in `rules`. A new line has to be added to that list to
// follow the scheme.
QWidget* rule(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

// The preview's paper: the same colours in both schemes.
class PreviewPaper : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), Sf(this, 8), Sf(this, 8));
        p.fillPath(shape, ArchivePalette::previewPaper());
    }
};

// A message bubble of the preview: the sender over at most two lines of text, on gold for the user's own
// message and on white otherwise, at the right or the left.
class PreviewBubble : public QWidget {
public:
    // An empty message is kept as one space, so the bubble still has a line to draw, while the
    // accessible name uses the message as it was.
    PreviewBubble(const ChatTranscript::Message& message, bool mine, QWidget* parent)
        : QWidget(parent), name(message.name),
          text(message.text.isEmpty() ? QStringLiteral(" ") : message.text), mine(mine) {
        setObjectName(QStringLiteral("preview-bubble"));
        // The class is local to this file, so code elsewhere can read a bubble's side and text
        // only through these properties.
        setProperty("mine", mine);
        setProperty("shownText", text);
        setAccessibleName(message.name + QLatin1Char(' ') + message.text);
        setAccessibleDescription(mine ? QStringLiteral("오른쪽 노란 말풍선") : QStringLiteral("왼쪽 말풍선"));
        // The layout takes the height from heightForWidth() and must not stretch the bubble beyond
        // it.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QString shownText() const { return text; }
    bool hasHeightForWidth() const override { return true; }
    // Adds up the same parts that paintEvent() draws and has to change together with it: the name
    // row (10 + 6), the gap (3), the padding above and below the text (2 × 5) and the lines.
    // Unscaled that is 29 pixels plus one or two line spacings.
    int heightForWidth(int width) const override {
        const QStringList lines = layoutLines(width);
        return nameFont().pixelSize() + S(this, 6) + S(this, 3) + S(this, 10) +
               int(lines.size()) * QFontMetrics(textFont()).lineSpacing();
    }
    // 219 is the paper's width of 251 less its two margins of 16, so the hint gives the height for
    // the width the bubble gets in the preview.
    QSize sizeHint() const override { return {S(this, 219), heightForWidth(S(this, 219))}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = ArchivePalette::previewInk();
        p.setPen(ink);
        p.setFont(nameFont());
        const int nameHeight = nameFont().pixelSize() + S(this, 6);
        // The name has a single row, so a long one is cut at its end instead of running out of the
        // widget.
        p.drawText(QRect(0, 0, width(), nameHeight),
                   (mine ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   QFontMetrics(nameFont()).elidedText(name, Qt::ElideRight, width()));
        const QStringList lines = layoutLines(width());
        const QFontMetrics metrics(textFont());
        // The box is only as wide as its widest line, not as wide as the widget, so short messages
        // give short bubbles.
        int textWidth = 0;
        for (const QString& line : lines)
            textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
        const int padX = S(this, 8), padY = S(this, 5);
        // The user's own box is pushed to the right edge. Unscaled, in a widget 219 wide with text
        // 60 wide, it starts at 219 - 60 - 16 = 143 and is 76 wide; any other box starts at 0.
        const QRect box(mine ? width() - textWidth - 2 * padX : 0, nameHeight + S(this, 3),
                        textWidth + 2 * padX, int(lines.size()) * metrics.lineSpacing() + 2 * padY);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(box), Sf(this, 6), Sf(this, 6));
        p.fillPath(shape, mine ? ArchivePalette::previewGold() : QColor(Qt::white));
        p.setFont(textFont());
        // drawText() with a point takes the baseline, so the font's ascent is added to the top of
        // each line.
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(box.x() + padX, box.y() + padY + i * metrics.lineSpacing() + metrics.ascent(),
                       lines[i]);
    }

private:
    QFont nameFont() const {
        QFont font = QApplication::font();
        font.setPixelSize(S(this, 10));
        font.setWeight(QFont::Medium);
        return font;
    }
    QFont textFont() const {
        QFont font = QApplication::font();
        font.setPixelSize(S(this, 11));
        return font;
    }
    // Used for both measuring and painting, so the two agree on the number of lines. The padding
    // of 8 on either side is taken off the width, and the floor of 10 keeps the line width
    // positive when a layout asks about a very narrow widget.
    QStringList layoutLines(int width) const {
        return ChatPDFSheet::bubbleLines(text, textFont(), std::max(10, width - 2 * S(this, 8)));
    }

    QString name;
    QString text;
    bool mine;
};

} // namespace

ChatPDFSheet::ChatPDFSheet(ChatTranscript transcript, QString source, QString exportFolder,
                           QString defaultOwnName, OpenWindow openWindow, QWidget* parent)
    : QDialog(parent), transcript(std::move(transcript)), source(std::move(source)),
      folder(std::move(exportFolder)), defaultOwnName(std::move(defaultOwnName)),
      openWindow(std::move(openWindow)), linkDesktop(&Desktop::system()), run(&ChatExport::save) {
    setObjectName(QStringLiteral("chat-pdf-sheet"));
    // The parameters were moved from in the initializer list and hide the members of the same
    // name, so `this->` is needed to reach the filled ones.
    ownName = this->transcript.matchingParticipant(this->defaultOwnName);
    // Options and own name must be set before build(), which copies them into the check boxes and
    // the name picker. refresh() comes last because it uses the widgets that build() creates.
    options = ChatExport::Options{true, true, false};
    build();
    refresh();
}

// A running export holds its own copies of the inputs and a token from this source. Closing the
// sheet signals that token and does not wait here for the job.
ChatPDFSheet::~ChatPDFSheet() {
    exportCancel.cancel();
}

// Picks the messages for the preview. When the own name has written something, the result is the
// first message of anyone else followed by the first own one, whatever their order in the
// transcript: for entries B1, A1, A2 with B as the own name it is A1 on the left, then B1 on the
// right. If nobody else wrote, the own message stands alone. Entries that are not messages are
// skipped.
std::vector<std::pair<ChatTranscript::Message, bool>>
ChatPDFSheet::previewMessages(const ChatTranscript& transcript, const std::optional<QString>& ownName) {
    std::vector<std::pair<ChatTranscript::Message, bool>> shown;
    const auto isOwn = [&](const ChatTranscript::Message& m) { return ownName && m.name == *ownName; };
    if (ownName) {
        std::optional<ChatTranscript::Message> own;
        for (const ChatTranscript::Entry& entry : transcript.entries)
            if (const auto* m = std::get_if<ChatTranscript::Message>(&entry); m && m->name == *ownName) {
                own = *m;
                break;
            }
        if (own) {
            for (const ChatTranscript::Entry& entry : transcript.entries)
                if (const auto* m = std::get_if<ChatTranscript::Message>(&entry); m && m->name != own->name) {
                    shown.emplace_back(*m, false);
                    break;
                }
            shown.emplace_back(*own, true);
            return shown;
        }
    }
    // Reached without an own name or when that name has no message. The first two messages are
    // taken as they come, even if both are by one sender; a transcript without messages gives an
    // empty list.
    for (const ChatTranscript::Entry& entry : transcript.entries) {
        if (const auto* m = std::get_if<ChatTranscript::Message>(&entry)) {
            shown.emplace_back(*m, isOwn(*m));
            if (shown.size() == 2)
                break;
        }
    }
    return shown;
}

// Breaks the text into at most two lines for the given width and ends the second with an ellipsis
// when more text follows. The result has at least one line, so callers can measure and draw it
// without a test for empty.
QStringList ChatPDFSheet::bubbleLines(const QString& text, const QFont& font, int width) {
    // Two lines never take more than the text's beginning; laying out all of a message of megabytes on
    // every paint would stall the window.
    constexpr qsizetype shownLength = 2000;
    // If the cut would fall inside a surrogate pair, one more unit is taken: with a high surrogate
    // at index 1999 the length becomes 2001 and the character stays whole.
    qsizetype length = std::min(text.size(), shownLength);
    if (length < text.size() && text.at(length - 1).isHighSurrogate())
        ++length;
    // Tells whether anything visible lies behind the cut. Trailing blanks alone do not count, so
    // they cause no ellipsis.
    const bool followed =
        std::any_of(text.cbegin() + length, text.cend(), [](QChar c) { return !c.isSpace(); });
    // The message's own line breaks break the lines too.
    QString shown = text.left(length);
    // The pair must be replaced first, or its carriage return would be left in the text.
    // QTextLayout breaks a line at the line separator character, not at a newline. Every position
    // below refers to this converted string, not to `text`.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetrics metrics(font);
    QTextLayout layout(shown, font);
    QTextOption option;
    // Breaks at words where possible and inside a word that is wider than the line, such as a long
    // link.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const qsizetype end = line.textStart() + line.textLength();
        QString piece = shown.mid(line.textStart(), line.textLength());
        // The layout counts the separator as part of the line it ends, so it is removed before the
        // piece is drawn.
        piece.remove(QChar::LineSeparator);
        // Looks past this line both in the laid-out part and behind the cut; blank remains do not
        // count.
        const bool more = followed || !shown.mid(end).trimmed().isEmpty();
        if (lines.size() == 1 && more) {
            // The last line shown: what is left of its paragraph, cut at the end so that the cut shows.
            const qsizetype breakAt = shown.indexOf(QChar::LineSeparator, line.textStart());
            // Takes the whole rest of the paragraph rather than the wrapped line. The wrapped line
            // already fits, so elidedText() would return it uncut. Without a further separator the
            // length of -1 means up to the end.
            QString paragraph = shown.mid(line.textStart(), breakAt < 0 ? -1 : breakAt - line.textStart());
            QString cut = metrics.elidedText(paragraph, Qt::ElideRight, width);
            // The paragraph fits, and what was left out is in a later one or behind the cut, so
            // the ellipsis is added by hand. For "a", "bbb" and "c" on three lines the second line
            // becomes "bbb…".
            if (cut == paragraph) {
                const QString ellipsis(QChar(0x2026));
                // Drops characters from the end until the ellipsis fits too. An empty paragraph
                // skips the loop and leaves the ellipsis alone.
                while (!paragraph.isEmpty() && metrics.horizontalAdvance(paragraph + ellipsis) > width)
                    paragraph.chop(1);
                cut = paragraph + ellipsis;
            }
            piece = cut;
        }
        lines.append(piece);
    }
    layout.endLayout();
    return lines.isEmpty() ? QStringList{QStringLiteral(" ")} : lines;
}

// Warns only when there is a name to choose, none is chosen and the default name matches no
// participant. Someone who picks the no-name entry although the default name does occur gets no
// warning.
bool ChatPDFSheet::showsNameWarning() const {
    return !transcript.participants.isEmpty() && !ownName && !transcript.matchingParticipant(defaultOwnName);
}

// Creates the widgets of all phases at once and leaves their visibility to refresh(). Texts that
// depend on the outcome start empty.
void ChatPDFSheet::build() {
    setFixedWidth(S(this, 584));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(S(this, 24), S(this, 24), S(this, 24), S(this, 24));
    column->setSpacing(S(this, 18));
    // The dialog follows the layout's size hint, so its height changes with the regions shown. The
    // spacer below holds the width: 536 plus two margins of 24 is 584 before scaling.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // The sheet keeps its width whatever its phase shows.
    column->addSpacerItem(new QSpacerItem(S(this, 584 - 48), 0, QSizePolicy::Fixed, QSizePolicy::Fixed));

    // Heading.
    auto* head = new QVBoxLayout;
    head->setSpacing(S(this, 7));
    auto* title = new HeadingLabel(this);
    title->setObjectName(QStringLiteral("pdf-sheet-heading"));
    title->setTextFormat(Qt::PlainText);
    title->setText(heading);
    setInterfaceFont(title, 28, QFont::Bold, -0.45);
    auto* roomTitle = plainLabel(QString(), this);
    roomTitle->setObjectName(QStringLiteral("pdf-sheet-title"));
    setInterfaceFont(roomTitle, 14, QFont::Medium);
    roomTitle->setWordWrap(true);
    outsideText::setToolTip(roomTitle, transcript.title);
    // Measured after the label's font is set, since the cut below depends on it.
    const QFontMetrics titleMetrics(roomTitle->font());
    const int textWidth = S(this, 584 - 48);
    // The title may wrap over two lines, so it is cut to twice the text width less 24, unscaled 2
    // × 536 - 24 = 1048. The spare 24 allows for a first line that wraps early. The tooltip above
    // is given the full title.
    roomTitle->setText(
        titleMetrics.elidedText(transcript.title, Qt::ElideMiddle, textWidth * 2 - S(this, 24)));
    auto* counts = plainLabel(countsLine(transcript), this);
    counts->setObjectName(QStringLiteral("pdf-sheet-counts"));
    setInterfaceFont(counts, 12);
    // Labels in this list get the secondary colour in repaint(), at the end of build() and again
    // when the application's colours change.
    secondaryLabels << counts;
    head->addWidget(title);
    head->addWidget(roomTitle);
    head->addWidget(counts);
    column->addLayout(head);
    column->addWidget(rules.emplace_back(rule(this)));

    // Options and preview.
    optionsRegion = new QWidget(this);
    auto* middle = new QHBoxLayout(optionsRegion);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(S(this, 22));
    middle->setAlignment(Qt::AlignTop);
    // Without participants there is no paper and no bubble layout, which is the case
    // refreshPreview() tests for first.
    if (!transcript.participants.isEmpty()) {
        preview = new PreviewPaper(optionsRegion);
        preview->setObjectName(QStringLiteral("pdf-sheet-preview"));
        preview->setFixedWidth(S(this, 251));
        preview->setMinimumHeight(S(this, 174));
        auto* box = new QVBoxLayout(preview);
        box->setContentsMargins(S(this, 16), S(this, 16), S(this, 16), S(this, 16));
        box->setSpacing(S(this, 8));
        auto* label = plainLabel(previewTitle, preview);
        setInterfaceFont(label, 11, QFont::DemiBold);
        // The paper keeps its colours in both schemes, so this label gets the paper's ink here and
        // stays out of `secondaryLabels`, where repaint() would recolour it.
        QPalette ink = label->palette();
        ink.setColor(QPalette::WindowText, ArchivePalette::previewInk());
        label->setPalette(ink);
        box->addWidget(label);
        previewBubbles = new QVBoxLayout;
        previewBubbles->setSpacing(S(this, 8));
        box->addLayout(previewBubbles);
        box->addStretch(1);
        middle->addWidget(preview, 0, Qt::AlignTop);
    }
    auto* optionColumn = new QVBoxLayout;
    optionColumn->setSpacing(S(this, 14));
    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(S(this, 7));
    auto* nameTitle = plainLabel(ownNameTitle, optionsRegion);
    setInterfaceFont(nameTitle, 13, QFont::DemiBold);
    namePicker = new QComboBox(optionsRegion);
    namePicker->setObjectName(QStringLiteral("own-name-picker"));
    namePicker->setAccessibleName(ownNameTitle);
    // Entry 0 stands for no own name, so participant i sits at entry i + 1. With participants A
    // and B, choosing entry 2 reads participant 1, which is B. setSelectedOwnName() relies on the
    // same offset.
    namePicker->addItem(noOwnName);
    for (const QString& participant : transcript.participants)
        namePicker->addItem(participant, participant);
    namePicker->setEnabled(!transcript.participants.isEmpty());
    // Set before the signal is connected: the handler ends in refresh(), which uses widgets that
    // are created further down.
    namePicker->setCurrentIndex(ownName ? int(transcript.participants.indexOf(*ownName)) + 1 : 0);
    connect(namePicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        setSelectedOwnName(index <= 0 ? std::nullopt
                                      : std::optional<QString>(transcript.participants.value(index - 1)));
    });
    nameWarning = plainLabel(warningText(defaultOwnName), optionsRegion);
    nameWarning->setObjectName(QStringLiteral("own-name-warning"));
    nameWarning->setWordWrap(true);
    setInterfaceFont(nameWarning, 12);
    secondaryLabels << nameWarning;
    nameBlock->addWidget(nameTitle);
    nameBlock->addWidget(namePicker);
    nameBlock->addWidget(nameWarning);
    optionColumn->addLayout(nameBlock);
    optionColumn->addWidget(rules.emplace_back(rule(optionsRegion)));

    auto* attachmentBlock = new QVBoxLayout;
    attachmentBlock->setSpacing(S(this, 9));
    auto* attachmentTitle = plainLabel(attachmentsTitle, optionsRegion);
    setInterfaceFont(attachmentTitle, 13, QFont::DemiBold);
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(S(this, 16));
    includePhotos = new QCheckBox(photosLabel, optionsRegion);
    includePhotos->setObjectName(QStringLiteral("include-photos"));
    includeFiles = new QCheckBox(filesLabel, optionsRegion);
    includeFiles->setObjectName(QStringLiteral("include-files"));
    boxes->addWidget(includePhotos);
    boxes->addWidget(includeFiles);
    boxes->addStretch(1);
    matchPhotoTimes = new QCheckBox(photoTimesLabel, optionsRegion);
    matchPhotoTimes->setObjectName(QStringLiteral("match-photo-times"));
    matchPhotoTimes->setToolTip(photoTimesHelp);
    // The initial values go in before the connections for the same reason.
    includePhotos->setChecked(options.includePhotos);
    includeFiles->setChecked(options.includeFiles);
    matchPhotoTimes->setChecked(options.matchPhotoTimes);
    // Only this box needs a refresh, because the photo time option is shown or hidden with it. The
    // other two just store their value for save().
    connect(includePhotos, &QCheckBox::toggled, this, [this](bool on) {
        options.includePhotos = on;
        refresh();
    });
    connect(includeFiles, &QCheckBox::toggled, this, [this](bool on) { options.includeFiles = on; });
    connect(matchPhotoTimes, &QCheckBox::toggled, this, [this](bool on) { options.matchPhotoTimes = on; });
    auto* note = plainLabel(folderNote, optionsRegion);
    note->setWordWrap(true);
    setInterfaceFont(note, 12);
    secondaryLabels << note;
    attachmentBlock->addWidget(attachmentTitle);
    attachmentBlock->addLayout(boxes);
    attachmentBlock->addWidget(matchPhotoTimes);
    attachmentBlock->addWidget(note);
    optionColumn->addLayout(attachmentBlock);
    optionColumn->addStretch(1);
    middle->addLayout(optionColumn, 1);
    column->addWidget(optionsRegion);

    // The outcome.
    savedRegion = new QWidget(this);
    savedRegion->setObjectName(QStringLiteral("pdf-sheet-saved"));
    auto* saved = new QVBoxLayout(savedRegion);
    saved->setContentsMargins(0, 0, 0, 0);
    saved->setSpacing(S(this, 7));
    auto* savedHead = new QHBoxLayout;
    savedHead->setSpacing(S(this, 6));
    auto* check = new QLabel(savedRegion);
    check->setObjectName(QStringLiteral("saved-symbol"));
    auto* savedLabel = plainLabel(savedTitle, savedRegion);
    setInterfaceFont(savedLabel, 13, QFont::DemiBold);
    savedHead->addWidget(check);
    savedHead->addWidget(savedLabel);
    savedHead->addStretch(1);
    savedFolder = plainLabel(QString(), savedRegion);
    savedFolder->setObjectName(QStringLiteral("saved-folder"));
    savedCounts = plainLabel(QString(), savedRegion);
    savedCounts->setObjectName(QStringLiteral("saved-counts"));
    setInterfaceFont(savedCounts, 12);
    savedUnmatched = plainLabel(QString(), savedRegion);
    savedUnmatched->setObjectName(QStringLiteral("saved-unmatched"));
    savedUnmatched->setWordWrap(true);
    setInterfaceFont(savedUnmatched, 12);
    secondaryLabels << savedFolder << savedCounts << savedUnmatched;
    saved->addLayout(savedHead);
    saved->addWidget(savedFolder);
    saved->addWidget(savedCounts);
    saved->addWidget(savedUnmatched);
    column->addWidget(savedRegion);

    // The failure: its message beside a warning symbol, wrapped.
    errorRow = new QWidget(this);
    auto* errorLayout = new QHBoxLayout(errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(S(this, 6));
    auto* errorSymbol = new QLabel(errorRow);
    errorSymbol->setObjectName(QStringLiteral("error-symbol"));
    errorLine = plainLabel(QString(), errorRow);
    errorLine->setObjectName(QStringLiteral("pdf-sheet-error"));
    errorLine->setWordWrap(true);
    secondaryLabels << errorLine;
    errorLayout->addWidget(errorSymbol, 0, Qt::AlignTop);
    errorLayout->addWidget(errorLine, 1);
    column->addWidget(errorRow);
    column->addWidget(rules.emplace_back(rule(this)));

    // Buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(S(this, 8));
    progress = new QWidget(this);
    progress->setObjectName(QStringLiteral("pdf-sheet-progress"));
    auto* progressRow = new QHBoxLayout(progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(S(this, 6));
    auto* spinner = new ProgressSpinner(progress);
    spinner->setAccessibleName(writingLabel);
    auto* progressLabel = plainLabel(writingLabel, progress);
    setInterfaceFont(progressLabel, 12);
    progress->setAccessibleName(writingLabel);
    progressRow->addWidget(spinner);
    progressRow->addWidget(progressLabel);
    buttons->addWidget(progress);
    buttons->addStretch(1);
    cancelButton = new ArchiveButton(ArchiveButtonStyle::Kind::quiet, QStringLiteral("취소"), this);
    cancelButton->setObjectName(QStringLiteral("pdf-sheet-cancel"));
    exportButton = new ArchiveButton(ArchiveButtonStyle::Kind::primary, QStringLiteral("내보내기"), this);
    exportButton->setObjectName(QStringLiteral("pdf-sheet-export"));
    closeButton = new ArchiveButton(ArchiveButtonStyle::Kind::quiet, QStringLiteral("닫기"), this);
    closeButton->setObjectName(QStringLiteral("pdf-sheet-close"));
    folderButton = new ArchiveButton(ArchiveButtonStyle::Kind::outline, QStringLiteral("폴더 열기"), this);
    folderButton->setObjectName(QStringLiteral("pdf-sheet-open-folder"));
    folderButton->setLeadingSymbol(QStringLiteral("folder"));
    pdfButton = new ArchiveButton(ArchiveButtonStyle::Kind::primary, QStringLiteral("PDF 열기"), this);
    pdfButton->setObjectName(QStringLiteral("pdf-sheet-open-pdf"));
    pdfButton->setLeadingSymbol(QStringLiteral("arrow.up.right.square"));
    // With autoDefault off a QPushButton does not take Return for itself, so the key reaches
    // keyPressEvent(), which chooses the action by phase.
    for (ArchiveButton* button : {cancelButton, exportButton, closeButton, folderButton, pdfButton}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    connect(cancelButton, &QPushButton::clicked, this, &ChatPDFSheet::reject);
    connect(closeButton, &QPushButton::clicked, this, &ChatPDFSheet::reject);
    connect(exportButton, &QPushButton::clicked, this, &ChatPDFSheet::save);
    // Opening the folder leaves the sheet up, so the PDF can still be opened from it.
    connect(folderButton, &QPushButton::clicked, this, [this] {
        if (const auto* saved = std::get_if<Saved>(&current))
            linkDesktop->open(QUrl::fromLocalFile(saved->result.folder));
    });
    connect(pdfButton, &QPushButton::clicked, this, &ChatPDFSheet::openPdf);
    column->addLayout(buttons);
    // Wrapped texts take the width they are given: none of them may widen the sheet at a larger interface
    // size.
    for (QWidget* part : {static_cast<QWidget*>(roomTitle), optionsRegion, savedRegion, errorRow})
        part->setMaximumWidth(textWidth);
    // Comes last because it colours the lines and labels collected above and looks up the two
    // symbols by name.
    repaint();
}

// Called by the picker and usable from code; it keeps the member, the picker and the preview in
// step. While Writing it does nothing, since the job already has its copy of the name and the
// sheet should keep showing the one in use.
void ChatPDFSheet::setSelectedOwnName(const std::optional<QString>& name) {
    if (std::holds_alternative<Writing>(current))
        return;
    ownName = name;
    const int index = name ? int(transcript.participants.indexOf(*name)) + 1 : 0;
    // setCurrentIndex() emits the signal that calls this method again. That inner call finds the
    // index already equal and goes no further than its refresh, which ends the recursion.
    if (namePicker->currentIndex() != index)
        namePicker->setCurrentIndex(index);
    refresh();
}

// Throws away the old bubbles and builds new ones for the current own name, since a bubble's side
// is fixed when it is created.
void ChatPDFSheet::refreshPreview() {
    if (!previewBubbles)
        return;
    // takeAt() hands the item to the caller, and an item does not own its widget, so both are
    // deleted.
    while (QLayoutItem* item = previewBubbles->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& [message, mine] : previewMessages(transcript, ownName))
        previewBubbles->addWidget(new PreviewBubble(message, mine, preview));
}

// Derives the state of the widgets from the phase and the options, and can be called at any time
// after build(). A change to either has to be followed by a call.
void ChatPDFSheet::refresh() {
    const bool saved = std::holds_alternative<Saved>(current);
    const bool writing = std::holds_alternative<Writing>(current);
    const auto* failed = std::get_if<Failed>(&current);

    // Only Saved replaces the options with the outcome. After a failure they stay visible and
    // enabled, so the export can be adjusted and started again.
    optionsRegion->setVisible(!saved);
    optionsRegion->setEnabled(!writing);
    nameWarning->setVisible(showsNameWarning());
    // Hiding the box does not reset its value: the option goes to the exporter as last set, even
    // with photos turned off.
    matchPhotoTimes->setVisible(options.includePhotos);
    refreshPreview();

    savedRegion->setVisible(saved);
    if (const auto* done = std::get_if<Saved>(&current)) {
        const ChatExport::Result& result = done->result;
        // One line, cut in the middle: a long room name must not widen the sheet.
        savedFolder->setText(savedFolder->fontMetrics().elidedText(QFileInfo(result.folder).fileName(),
                                                                   Qt::ElideMiddle, S(this, 584 - 48)));
        outsideText::setToolTip(savedFolder, result.folder);
        // The counts appear only if attachments were asked for. The options still match the export
        // here, because their controls are disabled while Writing and hidden once Saved.
        const bool counted = options.includePhotos || options.includeFiles;
        savedCounts->setText(QStringLiteral("사진 %1개 · 파일 %2개")
                                 .arg(QString::number(result.photoCount), QString::number(result.fileCount)));
        savedCounts->setVisible(counted);
        savedUnmatched->setText(QStringLiteral("연결되지 않은 첨부 메시지 %1개는 PDF에 표시만 남겼어요.")
                                    .arg(QString::number(result.unmatchedCount)));
        // Also needs at least one unmatched message, so that the line never reports zero.
        savedUnmatched->setVisible(counted && result.unmatchedCount >= 1);
    }
    // The message outlasts later changes of the options and goes away when the next export starts.
    errorRow->setVisible(failed != nullptr);
    errorLine->setVisible(failed != nullptr);
    if (failed)
        errorLine->setText(failed->message);

    progress->setVisible(writing);
    cancelButton->setVisible(!saved);
    exportButton->setVisible(!saved);
    cancelButton->setEnabled(!writing);
    exportButton->setEnabled(!writing);
    closeButton->setVisible(saved);
    folderButton->setVisible(saved);
    pdfButton->setVisible(saved);
    // Comes after the visibility changes, so that the new size counts only the parts now shown.
    adjustSize();
}

// Sets the sheet's colours for the current scheme. It hides QWidget::repaint() and does not ask
// for painting itself; the palette changes bring that about.
void ChatPDFSheet::repaint() {
    const ArchivePalette palette = ArchivePalette::of(this);
    QPalette colours = this->palette();
    colours.setColor(QPalette::Window, palette.canvas);
    colours.setColor(QPalette::WindowText, palette.ink);
    colours.setColor(QPalette::Text, palette.ink);
    // Disabled options (while the PDF is written) read as disabled.
    colours.setColor(QPalette::Disabled, QPalette::WindowText, palette.secondary);
    colours.setColor(QPalette::Disabled, QPalette::Text, palette.secondary);
    // On the dark canvas the check boxes need a lighter box to be seen.
    if (palette.canvas.lightness() < 128)
        colours.setColor(QPalette::Base, palette.railSelection);
    setPalette(colours);
    setAutoFillBackground(true);
    for (QWidget* line : rules) {
        QPalette p = line->palette();
        p.setColor(QPalette::Window, palette.rule);
        line->setPalette(p);
    }
    for (QLabel* label : secondaryLabels) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, palette.secondary);
        label->setPalette(p);
    }
    // A pixmap has its colour baked in and does not follow the palette, so both symbols are
    // rendered anew each time. They are found by object name, which must match the one given in
    // build().
    if (auto* symbol = findChild<QLabel*>(QStringLiteral("error-symbol")))
        symbol->setPixmap(productSymbol::icon(QStringLiteral("exclamationmark.circle"), palette.secondary)
                              .pixmap(S(this, 14)));
    if (auto* check = findChild<QLabel*>(QStringLiteral("saved-symbol")))
        check->setPixmap(
            productSymbol::icon(QStringLiteral("checkmark.circle"), palette.ink).pixmap(S(this, 16)));
}

void ChatPDFSheet::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Only a change of the application's colours re-colours the sheet; its own setPalette must not loop.
    if (event->type() == QEvent::ApplicationPaletteChange)
        repaint();
}

// Changes the phase and the widgets together, so they cannot disagree between two events.
void ChatPDFSheet::setPhase(Phase phase) {
    current = std::move(phase);
    refresh();
}

// Starts an export from the options or again after a failure. A running or finished one is left
// alone, so a repeated Return or click does not write twice.
void ChatPDFSheet::save() {
    if (std::holds_alternative<Writing>(current) || std::holds_alternative<Saved>(current))
        return;
    // Set before the job is queued, so that the test above already holds for the next event.
    setPhase(Writing{});
    using Outcome = std::variant<ChatExport::Result, QString>;
    // Everything is captured by value: the job runs on a worker thread, where it must not touch
    // the sheet's members, and it may outlive the sheet.
    auto job = [exporter = run, transcript = transcript, myName = ownName, source = source, folder = folder,
                options = options, cancel = exportCancel.token()]() -> Outcome {
        // An exception becomes the text of a failure here, so the job hands back either a result
        // or a message and nothing is thrown out of it.
        try {
            return exporter(transcript, myName, source, folder, options, cancel);
        } catch (...) {
            return errorMessage(std::current_exception(),
                                TranscriptError::message(TranscriptError::Kind::writeFailed));
        }
    };
    // This handler changes widgets, so it has to run on the main thread. The type held by the
    // outcome decides between Saved and Failed.
    runInBackground(this, workerPools::userInitiated(), std::move(job), [this](Outcome outcome) {
        if (auto* result = std::get_if<ChatExport::Result>(&outcome))
            setPhase(Saved{*result});
        else
            setPhase(Failed{std::get<QString>(outcome)});
    });
}

void ChatPDFSheet::openPdf() {
    const auto* saved = std::get_if<Saved>(&current);
    if (!saved)
        return;
    // A PDF without attachment links goes to the desktop, and the sheet closes only if that
    // reports success; otherwise it stays and the user can try again or open the folder.
    if (!saved->result.hasAttachmentLinks) {
        if (linkDesktop->open(QUrl::fromLocalFile(saved->result.pdf)))
            reject();
        return;
    }
    // A PDF with attachment links goes to the callback given to the constructor instead, and the
    // sheet then closes without waiting for an answer.
    if (openWindow)
        openWindow(saved->result.pdf);
    reject();
}

// The cancel and close buttons, Escape and openPdf() all end here, so this one test covers them.
void ChatPDFSheet::reject() {
    // While the PDF is written the sheet stays: nothing dismisses it.
    if (std::holds_alternative<Writing>(current))
        return;
    QDialog::reject();
}

// A close request for the window arrives as an event and must be ignored explicitly, as an
// accepted one would close the sheet.
void ChatPDFSheet::closeEvent(QCloseEvent* event) {
    if (std::holds_alternative<Writing>(current)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ChatPDFSheet::keyPressEvent(QKeyEvent* event) {
    const bool writing = std::holds_alternative<Writing>(current);
    // Return does what the primary button of the phase does: it opens the PDF once Saved and
    // otherwise starts the export. While Writing the key is swallowed.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (writing)
            return;
        if (std::holds_alternative<Saved>(current))
            openPdf();
        else
            save();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Escape needs no test of its own, because reject() refuses while Writing.
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}
