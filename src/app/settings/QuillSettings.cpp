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
#include "platform/Preferences.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// ---- general

QuillGeneralSettings::QuillGeneralSettings(Binding<ProductAppearance> appearance, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("quill-general-settings"));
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

    path = makeLabel(QString(), TextStyle::callout, std::nullopt, false, true);
    path->setObjectName(QStringLiteral("settings-export-folder"));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setMaximumHeight(path->fontMetrics().lineSpacing() * 2 + 2);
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

    connect(draft, &QLineEdit::textChanged, this, &QuillExportSettings::refresh);
    connect(draft, &QLineEdit::returnPressed, this, &QuillExportSettings::save);
    connect(saveBtn, &QPushButton::clicked, this, &QuillExportSettings::save);
    connect(chooseBtn, &QPushButton::clicked, this, [this] {
        QuillExportFolder::choose(window(), directory(),
                                  [this](const QString& chosen) { chooseFolder(chosen); });
    });
    connect(revealBtn, &QPushButton::clicked, this, [this] {
        if (this->open)
            this->open(QUrl::fromLocalFile(directory()));
    });
    connect(downloadsBtn, &QPushButton::clicked, this,
            [this] { prefs.setValue(this->folderKey, QString()); });
    connect(&prefs, &Preferences::changed, this, [this](const QString& key) {
        if (key == this->nameKey)
            draft->setText(name());
        if (key == this->nameKey || key == this->folderKey)
            refresh();
    });
    draft->setText(name());
    refresh();
}

QString QuillExportSettings::name() const {
    return prefs.value(nameKey).toString();
}

QString QuillExportSettings::folder() const {
    return prefs.value(folderKey).toString();
}

QString QuillExportSettings::directory() const {
    const QString stored = folder();
    return stored.isEmpty() ? downloads : QDir::cleanPath(stored);
}

void QuillExportSettings::save() {
    const QString trimmed = trimmedName(draft->text());
    if (trimmed.isEmpty())
        return;
    // The same name again changes nothing, and the field keeps what was typed.
    if (trimmed == name())
        return;
    prefs.setValue(nameKey, trimmed);
}

void QuillExportSettings::chooseFolder(const QString& chosen) {
    if (!chosen.isEmpty())
        prefs.setValue(folderKey, chosen);
}

void QuillExportSettings::refresh() {
    const QString trimmed = trimmedName(draft->text());
    saveBtn->setEnabled(!trimmed.isEmpty() && trimmed != name());
    path->setText(QDir::toNativeSeparators(directory()));
    outsideText::setToolTip(path, path->text());
    downloadsBtn->setEnabled(!folder().isEmpty());
}

// ---- permission

QuillPermissionSettings::QuillPermissionSettings(QuillAccessibilityAccess& access, QWidget* parent)
    : QWidget(parent), access(access) {
    setObjectName(QStringLiteral("quill-permission-settings"));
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
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState phase) {
        if (phase == Qt::ApplicationActive)
            this->access.refresh();
    });
    refresh();
}

void QuillPermissionSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    access.refresh();
}

void QuillPermissionSettings::refresh() {
    if (access.allowed())
        state->set(granted, ProductSettingsStatus::State::ready);
    else
        state->set(missing, ProductSettingsStatus::State::needsAttention);
}
