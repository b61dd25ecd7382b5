/*
 * Builds a dialog with a message and a scrolling grid of numbered buttons, and reports the outcome
 * through the owner's callbacks. The buttons are created once in the constructor; their sizes come
 * from the interface scale callback, which finds them again by object name through `numberButton`.
 * The name format in the constructor and in that lookup must therefore stay the same.
 */
#include "picker/ChatNumberPicker.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/OutsideText.h"
#include "kit/controls/ProductControls.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/look/ArchivePalette.h"
#include "kit/look/PaletteSurface.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

ChatNumberPicker::ChatNumberPicker(const QString& name, int count, std::function<void(int)> pick,
                                   std::function<void()> cancel, QWidget* parent)
    : QDialog(parent), count(count), onCancel(std::move(cancel)) {
    setObjectName(QStringLiteral("number-picker"));
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);

    auto* header = new QHBoxLayout;
    auto* heading = makeHeading(title, TextStyle::title2, QFont::DemiBold, false, this);
    paletteForeground(heading, PaletteRole::ink);
    header->addWidget(heading);
    header->addStretch(1);
    cancelBtn = new ArchiveButton(ArchiveButtonStyle::Kind::quiet, cancelTitle, this);
    cancelBtn->setObjectName(QStringLiteral("number-picker-cancel"));
    // Push buttons in a QDialog are auto-default, so Enter could press one. Turned off here and on
    // the number buttons, Enter does not cancel or choose a room; Space still presses the focused
    // button.
    cancelBtn->setAutoDefault(false);
    connect(cancelBtn, &QPushButton::clicked, this, &ChatNumberPicker::reject);
    header->addWidget(cancelBtn);
    column->addLayout(header);

    auto* text = paletteLabel(message(name, count), 13, QFont::Medium, PaletteRole::ink, this);
    text->setObjectName(QStringLiteral("number-picker-message"));
    text->setWordWrap(true);
    column->addWidget(text);
    auto* hintLabel = paletteLabel(hint, 12, QFont::Normal, PaletteRole::secondary, this);
    hintLabel->setWordWrap(true);
    column->addWidget(hintLabel);

    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("number-grid"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* cells = new QWidget;
    cells->setAutoFillBackground(false);
    auto* gridLayout = new QGridLayout(cells);
    const int cols = columns(count);
    for (int i = 0; i < count; ++i) {
        auto* button = new ArchiveButton(ArchiveButtonStyle::Kind::outline, QString::number(i + 1), cells);
        button->setObjectName(QStringLiteral("number-%1").arg(i + 1));
        button->setAccessibleName(QStringLiteral("%1번").arg(i + 1));
        button->setAutoDefault(false);
        // Each button holds its own copy of `pick` and its row: the button labelled 3 passes 2.
        connect(button, &QPushButton::clicked, this, [pick, i] {
            if (pick)
                pick(i);
        });
        // Filled row by row: with 6 columns, index 7 (labelled 8) lands in row 1, column 1.
        gridLayout->addWidget(button, i / cols, i % cols);
    }
    // The scroll area stretches `cells` to its own width; without the alignment a short row would
    // be spread across it.
    gridLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(cells);
    // The scroll area fills the widget it holds; the canvas shows through instead.
    cells->setAutoFillBackground(false);
    column->addWidget(scroll);

    onInterfaceScale(this, [this, column, header, gridLayout, text] {
        const int pad = S(this, 22);
        column->setContentsMargins(pad, pad, pad, pad);
        column->setSpacing(S(this, 12));
        header->setSpacing(S(this, 8));
        gridLayout->setContentsMargins(S(this, 2), S(this, 2), S(this, 2), S(this, 2));
        gridLayout->setHorizontalSpacing(S(this, 8));
        gridLayout->setVerticalSpacing(S(this, 8));
        // `this->count` is the member. The bare name would mean the constructor's parameter, which
        // this lambda does not capture.
        for (int i = 0; i < this->count; ++i)
            if (auto* b = numberButton(i))
                b->setFixedWidth(S(this, cellWidth));
        // At most two lines of the message.
        text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 2);
        scroll->setFixedHeight(S(this, gridHeight(this->count)));
        setFixedWidth(S(this, 422));
    });
}

QString ChatNumberPicker::message(const QString& name, int count) {
    // Joined rather than formatted, so a name holding "%1" stays as it is.
    return outsideText::isolated(QStringLiteral("‘") + name + QStringLiteral("’")) +
           QStringLiteral(" 검색 결과가 ") + QString::number(qint64(count)) + QStringLiteral("개예요.");
}

// 4 rooms take 4 columns and 20 take 6. The lower bound keeps the result usable as a divisor when
// the count is 0.
int ChatNumberPicker::columns(int count) {
    return std::max(1, std::min(count, maxColumns));
}

int ChatNumberPicker::gridHeight(int count) {
    // Rounds up: 13 rooms need (13 + 5) / 6 = 3 rows, 132 high; 25 need 5 rows, 220, which is cut
    // to 216 and scrolls. Dividing by `maxColumns` also fits the narrower grids, since up to 6
    // rooms make one row either way.
    const int rows = (count + maxColumns - 1) / maxColumns;
    return std::min(rows * rowHeight, maxGridHeight);
}

// Null when the index is negative or not below the count, as no child has that name.
ArchiveButton* ChatNumberPicker::numberButton(int index) const {
    return findChild<ArchiveButton*>(QStringLiteral("number-%1").arg(index + 1));
}

// The cancel button, Escape and the window's close all arrive here. With a callback the dialog
// stays open until its owner closes it; without one it closes itself.
void ChatNumberPicker::reject() {
    if (onCancel)
        onCancel();
    else
        QDialog::reject();
}

void ChatNumberPicker::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ArchivePalette::of(this).canvas);
}
