/*
 * Assembles a permission card from a status line and a row of two buttons, all handed to one
 * `PermissionGuide` that fills the widget. It neither reads the permission nor keeps any state:
 * each click is passed on to the caller's callback.
 */
#include "kit/controls/QuillAccessibilityGuide.h"

#include "kit/controls/ProductSetupViews.h"
#include "kit/look/ArchiveButtonStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

QuillAccessibilityGuide::QuillAccessibilityGuide(std::function<void()> openSettings,
                                                 std::function<void()> readAgain, const QString& reason,
                                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("permission-guide"));
    auto* state = new ProductSettingsStatus(status, ProductSettingsStatus::State::needsAttention);
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    auto* open = new ArchiveButton(ArchiveButtonStyle::Kind::outline, openSettingsTitle, actions);
    open->setObjectName(QStringLiteral("permission-open-settings"));
    // The callback is moved into the connection, which keeps it alive after the constructor
    // returns. Calling an empty `std::function` throws, so a caller may pass none and the button
    // then does nothing.
    connect(open, &QPushButton::clicked, this, [openSettings = std::move(openSettings)] {
        if (openSettings)
            openSettings();
    });
    auto* check = new ArchiveButton(ArchiveButtonStyle::Kind::quiet, checkAgain, actions);
    check->setObjectName(QStringLiteral("permission-check-again"));
    connect(check, &QPushButton::clicked, this, [readAgain = std::move(readAgain)] {
        if (readAgain)
            readAgain();
    });
    row->addWidget(open);
    row->addWidget(check);
    // The stretch takes the spare width, which keeps both buttons together at the leading edge.
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PermissionGuide(title, reason, state, actions, this));
}
