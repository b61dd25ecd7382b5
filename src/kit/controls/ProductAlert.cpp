/*
 * Lays out an alert as one column and keeps the window exactly as tall as its wrapped texts need.
 * The constructor creates the widgets, and the interface-scale callback sets every pixel measure.
 * The callback, setMessage() and later layout requests all end in fit(), the one place that sets
 * the window's size.
 */
#include "kit/controls/ProductAlert.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/look/ArchivePalette.h"
#include "kit/look/PaletteSurface.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// Lengths at 100 %; S() turns them into pixels for the window's interface size.
constexpr double iconSide = 64, margin = 20, sideMargin = 16, bottomMargin = 16;
constexpr double iconGap = 12, messageGap = 6, buttonGap = 20, buttonHeight = 28;
} // namespace

ProductAlert::ProductAlert(const QString& title, const QString& buttonTitle, QWidget* parent)
    : QDialog(parent) {
    // A title and a close button; an alert is neither made smaller nor larger.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("alert-icon"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(QString());
    heading = paletteLabel(title, 13, QFont::Bold, PaletteRole::ink, this);
    heading->setObjectName(QStringLiteral("alert-title"));
    body = paletteLabel(QString(), 12, QFont::Normal, PaletteRole::ink, this);
    body->setObjectName(QStringLiteral("alert-message"));
    body->setOpenExternalLinks(false);
    // Replaces the label's default flags, which let links be clicked, and lets the user select a
    // path to copy it.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QLabel* label : {heading, body}) {
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Wrapping makes a label's height depend on its width, which fit() relies on.
        label->setWordWrap(true);
    }
    closeButton = new ArchiveButton(ArchiveButtonStyle::Kind::primary, buttonTitle, this);
    closeButton->setObjectName(QStringLiteral("alert-button"));
    closeButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    closeButton->setDefault(true);
    // There is no accepting path, so callers get the rejected result however the alert is closed.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(icon);
    column->addWidget(heading);
    column->addWidget(body);
    column->addWidget(closeButton);

    onInterfaceScale(this, [this, column] {
        column->setContentsMargins(S(this, sideMargin), S(this, margin), S(this, sideMargin),
                                   S(this, bottomMargin));
        // No common spacing: each gap is the bottom margin of the widget above it, so a hidden
        // icon takes its gap of 12 away with it.
        column->setSpacing(0);
        const int side = S(this, iconSide);
        // Taken from the icon anew at each scale, so that an old pixmap is not stretched.
        icon->setPixmap(QApplication::windowIcon().pixmap(side, side));
        icon->setVisible(!QApplication::windowIcon().isNull());
        icon->setContentsMargins(0, 0, 0, S(this, iconGap));
        heading->setContentsMargins(0, 0, 0, S(this, messageGap));
        body->setContentsMargins(0, 0, 0, S(this, buttonGap));
        closeButton->setFixedHeight(S(this, buttonHeight));
        // Last, since the height depends on all the margins and the button height set above.
        fit();
    });
}

QString ProductAlert::title() const {
    return heading->text();
}

void ProductAlert::setMessage(const QString& message) {
    body->setText(message);
    // A hidden label takes no part in the layout, so an empty message leaves neither a blank line
    // nor its bottom margin.
    body->setVisible(!message.isEmpty());
    fit();
}

QString ProductAlert::message() const {
    return body->text();
}

// The width is the alert's own; the height follows the wrapped texts.
void ProductAlert::fit() {
    // At 100 % the column is 260 wide and the side margins take 16 each, so the texts wrap at 228.
    // The fixed size also keeps the user from resizing the window.
    const int columnPixels = S(this, columnWidth);
    setFixedSize(columnPixels, layout()->totalHeightForWidth(columnPixels));
}

bool ProductAlert::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // Texts that change their size (a new font, a new message) change the alert's height.
    if (event->type() == QEvent::LayoutRequest)
        fit();
    // Setting the fixed size it already has changes nothing, so repeated requests settle.
    return handled;
}

void ProductAlert::paintEvent(QPaintEvent*) {
    // The palette is looked up at each paint, so a repaint picks up the colours then in force.
    QPainter(this).fillRect(rect(), ArchivePalette::of(this).canvas);
}
