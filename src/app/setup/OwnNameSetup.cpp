/*
 * Builds the page that asks for the user's own display name and hands the trimmed result to a
 * callback. Typing, picking a menu entry and the start and end of a search lead to refresh(),
 * which derives the preview, the button states and the visible controls from the field's text,
 * `names`, `finding` and `searched`. A search reads a saved transcript on a worker pool, and its
 * result callback stores the names before refreshing. A picked name just fills the field, so
 * confirming still goes through start().
 */
#include "setup/OwnNameSetup.h"

#include "appmodel/TrimmedName.h"
#include "core/ChatTranscript.h"
#include "core/SavedTranscript.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/controls/OutsideText.h"
#include "kit/controls/ProductSetupViews.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/look/PaletteSurface.h"
#include "platform/BackgroundJob.h"
#include "platform/ExportFolder.h"
#include "platform/Preferences.h"
#include "platform/WorkerPools.h"
#include "setup/SetupPagePreview.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The name field's frame: a soft fill with a border that turns to the accent while the field has focus.
class FieldFrame : public QWidget {
public:
    FieldFrame(QLineEdit* field, QWidget* parent) : QWidget(parent), field(field) {
        // Focus events go to the line edit and not to this frame, so the filter is what tells the
        // frame to repaint its border.
        field->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            update();
        // False passes the event on; true would keep the field from handling its own focus change.
        return false;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ArchivePalette palette = ArchivePalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = Sf(this, 8);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        p.fillPath(shape, palette.hover);
        QPainterPath edge;
        // A 1-pixel pen is centred on its path. Inset by 0.5, the stroke of a 100-wide frame
        // covers 0 to 100 instead of losing its outer half to clipping, and the smaller radius
        // keeps the corners concentric with the fill.
        edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        p.setPen(QPen(field->hasFocus() ? palette.selectionIcon : palette.rule, 1));
        p.drawPath(edge);
    }

private:
    QLineEdit* field;
};

} // namespace

OwnNameSetup::OwnNameSetup(std::function<void(const QString&)> confirm, Preferences& preferences,
                           QString downloads, QWidget* parent)
    : QWidget(parent), confirm(std::move(confirm)), prefs(preferences), downloads(std::move(downloads)) {
    setObjectName(QStringLiteral("own-name-setup"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The preview pane.
    auto* previewPane = new PaletteSurface(PaletteRole::rail, this);
    auto* previewColumn = new QVBoxLayout(previewPane);
    page = new SetupPagePreview(previewPane);
    previewColumn->addStretch(1);
    previewColumn->addWidget(page);
    previewColumn->addStretch(1);
    row->addWidget(previewPane);

    // The form pane.
    auto* formPane = new QWidget(this);
    auto* formOuter = new QHBoxLayout(formPane);
    auto* form = new QWidget(formPane);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new ProductSetupHeader(title, subtitle, std::nullopt, true, form));

    // Created without a parent because the frame needs it in its constructor; adding it to the
    // frame's layout below gives it its parent.
    field = new QLineEdit;
    field->setObjectName(QStringLiteral("own-name"));
    field->setAccessibleName(fieldLabel);
    field->setPlaceholderText(fieldLabel);
    paletteTextField(field);
    fieldFrame = new FieldFrame(field, form);
    auto* fieldLayout = new QVBoxLayout(fieldFrame);
    fieldLayout->addWidget(field);
    column->addWidget(fieldFrame);

    find = new ArchiveButton(ArchiveButtonStyle::Kind::quiet, findTitle, form);
    find->setObjectName(QStringLiteral("find-recent-names"));
    column->addWidget(find, 0, Qt::AlignLeft);
    // A pull-down: its title, then the arrow that says a menu opens.
    auto* pullDown = new ArchiveButton(ArchiveButtonStyle::Kind::outline, pickMenu, form);
    pullDown->setTrailingSymbol(QStringLiteral("chevron.down"));
    pick = pullDown;
    pick->setObjectName(QStringLiteral("pick-recent-name"));
    // The button's one menu, owned by it. refresh() refills it in place, so it must exist before
    // the first refresh().
    pick->setMenu(new QMenu(pick));
    column->addWidget(pick, 0, Qt::AlignLeft);
    notFoundLabel = makeLabel(notFound, TextStyle::caption, std::nullopt, false, true, form);
    notFoundLabel->setObjectName(QStringLiteral("recent-names-not-found"));
    paletteForeground(notFoundLabel, PaletteRole::secondary);
    column->addWidget(notFoundLabel);

    auto* noteLabel = makeLabel(note, TextStyle::caption, std::nullopt, false, true, form);
    paletteForeground(noteLabel, PaletteRole::secondary);
    column->addWidget(noteLabel);

    startButtonWidget = new ArchiveButton(ArchiveButtonStyle::Kind::primary, startTitle, form);
    startButtonWidget->setObjectName(QStringLiteral("start"));
    startButtonWidget->setTrailingSymbol(QStringLiteral("arrow.right"));
    startButtonWidget->setVerticalInset(3);
    column->addWidget(startButtonWidget, 0, Qt::AlignLeft);

    // Inserted last but placed first, this stretch and the one after it centre the form
    // vertically.
    column->insertStretch(0, 1);
    column->addStretch(1);
    fieldFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    formOuter->addStretch(1);
    formOuter->addWidget(form);
    formOuter->addStretch(1);
    row->addWidget(formPane, 1);
    paletteForeground(this, PaletteRole::ink);

    onInterfaceScale(this,
                     [this, previewPane, previewColumn, formPane, formOuter, form, column, fieldLayout] {
                         // The sum of the two panes' minimum widths, 286 + 420; change them
                         // together.
                         setMinimumWidth(S(this, 706));
                         previewPane->setMinimumWidth(S(this, 286));
                         previewPane->setMaximumWidth(S(this, 375));
                         previewColumn->setContentsMargins(S(this, 28), 0, S(this, 28), 0);
                         formPane->setMinimumWidth(S(this, 420));
                         formOuter->setContentsMargins(S(this, 32), S(this, 24), S(this, 32), S(this, 24));
                         form->setMaximumWidth(S(this, 360));
                         // At scale 1 this is min(360, 356) = 356: the pane's 420 minimum less its
                         // two 32 side margins, so the form still fits when the pane is at its
                         // narrowest.
                         form->setMinimumWidth(std::min(S(this, 360), S(this, 420 - 64)));
                         column->setSpacing(S(this, 18));
                         fieldLayout->setContentsMargins(S(this, 12), S(this, 12), S(this, 12), S(this, 12));
                         QFont f = field->font();
                         f.setPixelSize(S(this, 15));
                         field->setFont(f);
                     });

    connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Return reaches start() even while the button is disabled, so start() checks for a blank name
    // itself.
    connect(field, &QLineEdit::returnPressed, this, &OwnNameSetup::start);
    connect(startButtonWidget, &QPushButton::clicked, this, &OwnNameSetup::start);
    connect(find, &QPushButton::clicked, this, &OwnNameSetup::findRecentNames);
    // Sets the initial state, and must come after every widget that refresh() touches has been
    // created.
    refresh();
}

// Static and given its folder by value, so it touches no widget or member while on the worker. It
// reads just the first listed transcript and relies on list() putting the newest first; later ones
// are not tried if that one has no participants.
QStringList OwnNameSetup::recentNames(const QString& folder) {
    try {
        const QList<SavedTranscript> listed = SavedTranscript::list(folder);
        if (listed.isEmpty())
            return {};
        return ChatTranscript::read(listed.first().path, std::nullopt).participants;
    } catch (...) {
        // Any failure ends as "nothing found"; the user can type the name.
        return {};
    }
}

// Trims again at the moment of confirming: " Mina " is passed on as "Mina", and a field of spaces
// ends here with no call.
void OwnNameSetup::start() {
    const QString name = trimmedName(field->text());
    if (name.isEmpty())
        return;
    if (confirm)
        confirm(name);
}

void OwnNameSetup::findRecentNames() {
    // One search at a time. The flag is cleared in the result callback, so a second call before
    // then does nothing.
    if (finding)
        return;
    finding = true;
    refresh();
    // Resolved before the job starts, so the worker gets a plain copied path and does not read the
    // preferences.
    const QString folder = exportFolder::resolve(prefs.value(exportFolder::key).toString(), downloads);
    runInBackground(
        this, workerPools::userInitiated(), [folder] { return recentNames(folder); },
        [this](QStringList found) {
            // All state is updated and shown before the signal, so listeners see the finished
            // result. The signal is also sent when the list is empty.
            names = std::move(found);
            finding = false;
            searched = true;
            refresh();
            emit recentNamesFound();
        });
}

// Safe to call repeatedly, since it recomputes everything from the current state. With no names
// the find button shows, disabled and retitled during a search; with names the pull-down takes its
// place. The not-found line needs a finished search that left `names` empty.
void OwnNameSetup::refresh() {
    page->setName(trimmedName(field->text()));
    startButtonWidget->setEnabled(!trimmedName(field->text()).isEmpty());
    const bool found = !names.isEmpty();
    pick->setVisible(found);
    if (found) {
        QMenu* menu = pick->menu();
        // Cleared first, because refresh() also runs on each text change and would otherwise
        // append the same names again.
        menu->clear();
        // The entry shows the text prepared for a menu, while the lambda keeps its own copy of the
        // original name, and that is what fills the field.
        for (const QString& name : names)
            menu->addAction(outsideText::actionText(name), this, [this, name] { field->setText(name); });
    }
    find->setVisible(!found);
    find->setText(finding ? findingTitle : findTitle);
    find->setAccessibleName(find->text());
    // The two titles differ in width, so the layout has to ask for the size again.
    find->updateGeometry();
    find->setEnabled(!finding);
    notFoundLabel->setVisible(!found && searched && !finding);
    fieldFrame->update();
}

void OwnNameSetup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (focusedOnce)
        return;
    // Focus is taken on the first show alone; later shows leave it where the user put it.
    focusedOnce = true;
    field->setFocus(Qt::OtherFocusReason);
}

void OwnNameSetup::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), ArchivePalette::of(this).canvas);
}
