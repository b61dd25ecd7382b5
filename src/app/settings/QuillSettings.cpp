/*
 * Builds three settings pages: appearance, exports and the accessibility permission. On the export
 * page the preferences are the one source: its buttons only write to them, and their change signal
 * brings the new value back to the name field, the path and the buttons. The permission page works
 * alike, asking the access object to look again and redrawing its status when that object reports
 * a change. The preferences and the access object are held by reference and must outlive their
 * pages.
 */
#include "settings/QuillSettings.h"

#include "appmodel/TrimmedName.h"
#include "appmodel/permission/QuillAccessibilityAccess.h"
#include "kit/appearance/ProductAppearancePicker.h"
#include "kit/controls/OutsideText.h"
#include "kit/controls/ProductFont.h"
#include "kit/controls/ProductSetupViews.h"
#include "kit/controls/QuillExportFolder.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/look/ArchivePalette.h"
#include "kit/settings/ProductSettingsGroup.h"
#include "platform/ExportFolder.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The lines `text` takes at `width`, broken at word boundaries where it can and anywhere else where it must.
QStringList wrapped(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    // Setting the width is what decides where a line ends, so it must come before the line's
    // length is read and before the next line is made. The lines get no position because they are
    // measured here, not drawn.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

// The folder's path on at most two lines, cut in the middle when it needs more. The tooltip and assistive
// technology give it whole.
class FolderPathLabel : public QLabel {
public:
    using QLabel::QLabel;

    void setPath(const QString& path) {
        full = path;
        outsideText::setToolTip(this, path);
        setAccessibleName(path);
        refit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        refit();
    }
    // The fit depends on both width and font, so a font change has to measure again even when the
    // size stays the same.
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            refit();
    }

private:
    // New text makes the label ask for a new layout, which can resize it and lead back here.
    // Leaving equal text alone lets that come to rest.
    void refit() {
        const QString shown = twoLines();
        if (text() != shown)
            setText(shown);
    }

    QString twoLines() const {
        const int width = contentsRect().width();
        // Before the first layout there may be no width to fit, so the whole path stands until a
        // resize brings one.
        if (width <= 0)
            return full;
        QStringList lines = wrapped(full, font(), width);
        if (lines.size() > 2) {
            // The longest middle cut that still fits two lines.
            const QFontMetrics metrics(font());
            // Searches by halving for the widest cut. Two lines hold at most 2 * width pixels, yet
            // a cut that wide may still need three, because breaking at word boundaries leaves
            // room unused. At a width of 200 the first try is 200; if it fits, the next is 300,
            // and if that takes three lines, the next is 250.
            int low = 0, high = 2 * width;
            // The tightest cut is the starting result, so there is something to show if no try
            // fits.
            lines = wrapped(metrics.elidedText(full, Qt::ElideMiddle, 0), font(), width);
            while (low <= high) {
                const int mid = (low + high) / 2;
                const QStringList candidate =
                    wrapped(metrics.elidedText(full, Qt::ElideMiddle, mid), font(), width);
                if (candidate.size() <= 2) {
                    lines = candidate;
                    low = mid + 1;
                } else {
                    high = mid - 1;
                }
            }
        }
        // The breaks are written into the text, so the label, which has no word wrap set, shows
        // exactly the lines measured here.
        return lines.join(QLatin1Char('\n'));
    }

    QString full;
};

} // namespace

// ---- general

QuillGeneralSettings::QuillGeneralSettings(Binding<ProductAppearance> appearance, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("quill-general-settings"));
    // Each preview takes its colours from a fixed scheme and not from the one in use, so both
    // choices look right whichever is active.
    const ArchivePalette light(ColorScheme::light);
    const ArchivePalette dark(ColorScheme::dark);
    const AppearancePreviewColors lightPreview{light.rail, light.canvas, light.ink, light.rule,
                                               ArchivePalette::gold()};
    const AppearancePreviewColors darkPreview{dark.rail, dark.canvas, dark.ink, dark.rule,
                                              ArchivePalette::gold()};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ProductSettingsGroup(
        std::nullopt, new ProductAppearancePicker(std::move(appearance), lightPreview, darkPreview), this));
}

// ---- exports

QuillExportSettings::QuillExportSettings(Preferences& preferences, QString nameKey, QString folderKey,
                                         QString downloads, OpenLink open, QWidget* parent)
    : QWidget(parent), prefs(preferences), nameKey(std::move(nameKey)), folderKey(std::move(folderKey)),
      downloads(std::move(downloads)), open(std::move(open)) {
    setObjectName(QStringLiteral("quill-export-settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* nameBox = new QWidget;
    auto* nameRowLayout = new QHBoxLayout(nameBox);
    nameRowLayout->setContentsMargins(0, 0, 0, 0);
    draft = new QLineEdit(nameBox);
    draft->setObjectName(QStringLiteral("settings-own-name"));
    draft->setPlaceholderText(nameField);
    draft->setAccessibleName(nameField);
    saveBtn = new QPushButton(saveTitle, nameBox);
    saveBtn->setObjectName(QStringLiteral("settings-own-name-save"));
    nameRowLayout->addWidget(draft, 1);
    nameRowLayout->addWidget(saveBtn);
    auto* form = new QWidget;
    auto* formLayout = new QFormLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->addRow(nameRow, nameBox);
    auto* hint = makeLabel(nameHint, TextStyle::caption, std::nullopt, true, true);
    layout->addWidget(new ProductSettingsGroup(pdfGroup, {form, hint}, this));

    path = new FolderPathLabel;
    path->setObjectName(QStringLiteral("settings-export-folder"));
    // By default a label guesses the format, and a folder name that looks like markup would be
    // shown as rich text.
    path->setTextFormat(Qt::PlainText);
    productFont::apply(path, TextStyle::callout);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The width is the group's; the path never widens the page.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    chooseBtn = new QPushButton(chooseTitle, buttons);
    chooseBtn->setObjectName(QStringLiteral("settings-choose-folder"));
    revealBtn = new QPushButton(revealTitle, buttons);
    revealBtn->setObjectName(QStringLiteral("settings-reveal-folder"));
    downloadsBtn = new QPushButton(downloadsTitle, buttons);
    downloadsBtn->setObjectName(QStringLiteral("settings-use-downloads"));
    buttonRow->addWidget(chooseBtn);
    buttonRow->addWidget(revealBtn);
    buttonRow->addStretch(1);
    buttonRow->addWidget(downloadsBtn);
    layout->addWidget(new ProductSettingsGroup(folderGroup, {path, buttons}, this));

    // Each edit decides anew whether the name can be saved. Return calls save directly, whatever
    // the state of the button.
    connect(draft, &QLineEdit::textChanged, this, &QuillExportSettings::refresh);
    connect(draft, &QLineEdit::returnPressed, this, &QuillExportSettings::save);
    connect(saveBtn, &QPushButton::clicked, this, &QuillExportSettings::save);
    // The dialog gets the folder in use at the time of the click, and its answer goes through
    // chooseFolder, which drops an empty one.
    connect(chooseBtn, &QPushButton::clicked, this, [this] {
        QuillExportFolder::choose(window(), directory(),
                                  [this](const QString& chosen) { chooseFolder(chosen); });
    });
    connect(revealBtn, &QPushButton::clicked, this, [this] {
        // The member is named through this because the bare name would be the constructor's
        // parameter, which has already been moved from. The key names in the lambdas below need it
        // for the same reason.
        if (this->open)
            this->open(QUrl::fromLocalFile(directory()));
    });
    connect(downloadsBtn, &QPushButton::clicked, this,
            [this] { prefs.setValue(this->folderKey, QString()); });
    // A saved name replaces the draft, so the field shows the stored form. A change of folder
    // leaves the draft alone, and a name still being typed survives it.
    connect(&prefs, &Preferences::changed, this, [this](const QString& key) {
        if (key == this->nameKey)
            draft->setText(name());
        // The field signals only a real change of text. Saving "abc" typed exactly so leaves the
        // text as it was, and without this call the save button would stay enabled.
        if (key == this->nameKey || key == this->folderKey)
            refresh();
    });
    draft->setText(name());
    // Needed even after setText, which sends no signal when the stored name equals what the field
    // already holds.
    refresh();
}

QString QuillExportSettings::name() const {
    return prefs.value(nameKey).toString();
}

QString QuillExportSettings::folder() const {
    return prefs.value(folderKey).toString();
}

// Resolved anew on each call, so the dialog, the reveal button and the label agree on the folder
// after any change.
QString QuillExportSettings::directory() const {
    return exportFolder::resolve(folder(), downloads);
}

// Return reaches this even while the save button is disabled, so the conditions that disable it
// are checked again. The widgets are not touched here; they follow the preferences' change signal.
void QuillExportSettings::save() {
    const QString trimmed = trimmedName(draft->text());
    if (trimmed.isEmpty())
        return;
    // The same name again changes nothing, and the field keeps what was typed.
    if (trimmed == name())
        return;
    prefs.setValue(nameKey, trimmed);
}

// An empty answer keeps the folder already stored.
void QuillExportSettings::chooseFolder(const QString& chosen) {
    if (!chosen.isEmpty())
        prefs.setValue(folderKey, chosen);
}

void QuillExportSettings::refresh() {
    const QString trimmed = trimmedName(draft->text());
    // These are the same two conditions as in save and must stay in step with them. With "abc"
    // stored, an empty field or "abc" disables the button and "abcd" enables it.
    saveBtn->setEnabled(!trimmed.isEmpty() && trimmed != name());
    // The constructor puts a FolderPathLabel here, so the cast holds. Native separators are for
    // display alone: on Windows C:/a/b reads C:\a\b, while the stored value keeps its form.
    static_cast<FolderPathLabel*>(path)->setPath(QDir::toNativeSeparators(directory()));
    // Only a folder of its own can be given up for Downloads.
    downloadsBtn->setEnabled(exportFolder::chosen(folder()).has_value());
}

// ---- permission

QuillPermissionSettings::QuillPermissionSettings(QuillAccessibilityAccess& access, QWidget* parent)
    : QWidget(parent), access(access) {
    setObjectName(QStringLiteral("quill-permission-settings"));
    // The status starts as missing just to have a value; the refresh that ends the constructor
    // sets the real one.
    state = new ProductSettingsStatus(missing, ProductSettingsStatus::State::needsAttention);
    state->setObjectName(QStringLiteral("permission-status"));
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    open = new ArchiveButton(ArchiveButtonStyle::Kind::outline, openTitle, actions);
    open->setObjectName(QStringLiteral("permission-open-settings"));
    connect(open, &QPushButton::clicked, &access, &QuillAccessibilityAccess::openSettings);
    row->addWidget(open);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PermissionGuide(title, reason, state, actions, this));
    connect(&access, &QuillAccessibilityAccess::changed, this, &QuillPermissionSettings::refresh);
    // The permission can change while the user is in another application, such as the system
    // settings, so it is looked up again when this one becomes active. Passing this as the context
    // ends the connection with the page.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState phase) {
        if (phase == Qt::ApplicationActive)
            this->access.refresh();
    });
    refresh();
}

// Asks again whenever the page is shown, which covers a change made while it was hidden. The
// answer comes back through the changed signal.
void QuillPermissionSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    access.refresh();
}

// Only reads the access object's present answer; asking it to look again is a separate call, made
// on showing and on activation.
void QuillPermissionSettings::refresh() {
    if (access.allowed())
        state->set(granted, ProductSettingsStatus::State::ready);
    else
        state->set(missing, ProductSettingsStatus::State::needsAttention);
}
