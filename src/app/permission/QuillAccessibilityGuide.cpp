/*
 * Assembles the permission card from a status line and a row of two buttons, and lays it edge to
 * edge in this widget. The widget keeps no permission state: the check-again button calls
 * `refresh` on the shared access object, and a changed answer reaches listeners through that
 * object's `changed` signal.
 */
#include "permission/QuillAccessibilityGuide.h"

#include "kit/controls/ProductSetupViews.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "permission/QuillAccessibilityAccess.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

QuillAccessibilityGuide::QuillAccessibilityGuide(QuillAccessibilityAccess& access, const QString& reason,
                                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("permission-guide"));
    auto* state = new ProductSettingsStatus(status, ProductSettingsStatus::State::needsAttention);
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    auto* open = new ArchiveButton(ArchiveButtonStyle::Kind::outline, openSettingsTitle, actions);
    open->setObjectName(QStringLiteral("permission-open-settings"));
    connect(open, &QPushButton::clicked, &access, &QuillAccessibilityAccess::openSettings);
    auto* check = new ArchiveButton(ArchiveButtonStyle::Kind::quiet, checkAgain, actions);
    check->setObjectName(QStringLiteral("permission-check-again"));
    connect(check, &QPushButton::clicked, &access, &QuillAccessibilityAccess::refresh);
    row->addWidget(open);
    row->addWidget(check);
    // The stretch takes the spare width, so both buttons stay at the left at their natural size.
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PermissionGuide(title, reason, state, actions, this));
}
