/*
 * Builds the strip that shows the export folder and lets the user open or change it. refresh()
 * reads the folder from ArchiveState and the busy state from WindowState, once at construction and
 * again on their change signals. Choosing a folder does not touch the widgets: it only writes to
 * the state, and the widgets follow that state through refresh(). Both buttons paint themselves
 * and dim when disabled.
 */
#include "archive/ExportFolderBar.h"

#include "appmodel/Desktop.h"
#include "appmodel/archive/ArchiveState.h"
#include "appmodel/window/WindowState.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/OutsideText.h"
#include "kit/controls/ProductAccessibility.h"
#include "kit/controls/ProductSymbol.h"
#include "kit/controls/QuillExportFolder.h"
#include "kit/look/ArchivePalette.h"
#include "kit/look/PaletteSurface.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The folder button: gold folder, the folder's name cut in the middle, and an arrow at the right edge, on the
// rail's selection colour.
class FolderButton : public ValueButton {
public:
    explicit FolderButton(QWidget* parent) : ValueButton(parent) { setCursor(Qt::PointingHandCursor); }

    void setFolderName(const QString& name) {
        // Kept uncut, because the cut depends on the width at paint time.
        folderName = name;
        // The button draws the name itself; its text must grab no mnemonic.
        setText(outsideText::actionText(name));
        update();
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {S(this, 120), metrics.height() + S(this, 18)};
    }
    // Narrower than the hint, since paintEvent cuts the name to the room left; the height stays
    // the same.
    QSize minimumSizeHint() const override { return {S(this, 60), sizeHint().height()}; }

protected:
    // Replaces the style's drawing completely, so the pressed and disabled looks have to be drawn
    // here.
    void paintEvent(QPaintEvent*) override {
        const ArchivePalette palette = ArchivePalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(0.46);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), Sf(this, 7), Sf(this, 7));
        p.fillPath(shape, isDown() ? palette.hover : palette.railSelection);
        const double pad = Sf(this, 9);
        const double icon = Sf(this, 15);
        const double mid = height() / 2.0;
        productSymbol::paint(p, QRectF(pad, mid - icon / 2, icon, icon), QStringLiteral("folder.fill"),
                             ArchivePalette::gold());
        const double arrow = Sf(this, 10);
        productSymbol::paint(p, QRectF(width() - pad - arrow, mid - arrow / 2, arrow, arrow),
                             QStringLiteral("arrow.up.right"), palette.ink);
        // The name gets what the two symbols leave: at scale 1 and a width of 200, x is 9 + 15 + 8
        // = 32 and room is 200 - 32 - 9 - 10 - 8 = 141. At the minimum width of 60 it is still 1.
        const double x = pad + icon + Sf(this, 8);
        const double room = width() - x - pad - arrow - Sf(this, 8);
        p.setPen(palette.ink);
        p.setFont(font());
        p.drawText(QRectF(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(folderName, Qt::ElideMiddle, int(room)));
    }

private:
    QString folderName;
};

// "변경…": a plain text button in the palette's ink.
class TextButton : public QPushButton {
public:
    TextButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
    }
    // This button does not cut its label, so it may not shrink below its text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!isEnabled())
            p.setOpacity(0.46);
        // The window's scheme: the sidebar's own palette is see-through and says nothing about it.
        const ArchivePalette palette = ArchivePalette::of(window());
        p.setPen(isDown() ? palette.secondary : palette.ink);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

ExportFolderBar::ExportFolderBar(ArchiveState& archive, WindowState& window, Desktop& desktop,
                                 QWidget* parent)
    : QWidget(parent), archive(archive), windowState(window), desktop(desktop) {
    setObjectName(QStringLiteral("export-folder-bar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PaletteRule(Qt::Horizontal, this));
    // Holds both buttons, so refresh() can disable them together; the rule above stays outside it.
    content = new QWidget(this);
    auto* stack = new QVBoxLayout(content);
    auto* header = new QHBoxLayout;
    header->addWidget(paletteLabel(caption, 11, QFont::DemiBold, PaletteRole::secondary, content));
    header->addStretch(1);
    change = new TextButton(QStringLiteral("변경…"), content);
    change->setObjectName(QStringLiteral("export-folder-change"));
    header->addWidget(change);
    stack->addLayout(header);
    auto* button = new FolderButton(content);
    button->setObjectName(QStringLiteral("export-folder-open"));
    button->setAccessibleName(QStringLiteral("기본 저장 폴더를 파일 관리자에서 보기"));
    folder = button;
    stack->addWidget(folder);
    column->addWidget(content);

    // Sizes that follow the interface scale are set here. Each font starts from the widget's
    // present one, so only its pixel size, and the folder's weight, change.
    onInterfaceScale(this, [=, this] {
        stack->setContentsMargins(S(this, 16), S(this, 13), S(this, 16), S(this, 13));
        stack->setSpacing(S(this, 8));
        QFont small = change->font();
        small.setPixelSize(S(this, 10));
        change->setFont(small);
        QFont label = folder->font();
        label.setPixelSize(S(this, 13));
        label.setWeight(QFont::Medium);
        folder->setFont(label);
    });

    connect(change, &QPushButton::clicked, this, &ExportFolderBar::chooseExportFolder);
    // The path is read at the click, so the button opens the folder of that moment. `this->` is
    // needed because the constructor's parameters hide the members of the same names and are not
    // captured.
    connect(folder, &QPushButton::clicked, this,
            [this] { this->desktop.open(QUrl::fromLocalFile(this->archive.exportFolder())); });
    connect(&archive, &ArchiveState::exportListRequestChanged, this, &ExportFolderBar::refresh);
    connect(&window, &WindowState::flagsChanged, this, &ExportFolderBar::refresh);
    refresh();
}

void ExportFolderBar::refresh() {
    const QString path = archive.exportFolder();
    // The root folder has no last component of its own: it is named by its path.
    const QString name = QFileInfo(path).fileName();
    // The path `/home/me/Exports` gives `Exports`; a path ending in a slash gives an empty name
    // and is shown whole. The cast holds because the constructor puts a FolderButton in `folder`.
    static_cast<FolderButton*>(folder)->setFolderName(name.isEmpty() ? path : name);
    outsideText::setToolTip(folder, QStringLiteral("파일 관리자에서 보기 · ") + path);
    // Read as the button's value; its name says what it does.
    static_cast<FolderButton*>(folder)->setAccessibleValue(path);
    content->setEnabled(windowState.canStartRoomAction());
}

void ExportFolderBar::chooseExportFolder() {
    // Checked here as well as through the disabled buttons, since the method is public and this
    // condition is a different one.
    if (!windowState.canStartFileWork())
        return;
    // The callback holds neither the bar nor a bare reference, so a choice that arrives after the
    // state is gone is dropped.
    QPointer<ArchiveState> state(&archive);
    QuillExportFolder::choose(window(), archive.exportFolder(), [state](const QString& path) {
        if (state)
            state->setStoredExportFolder(path);
    });
}
