#include "permission/QuillAccessibilityGuide.h"

#include "permission/QuillAccessibilityAccess.h"
#include "style/ArchiveButtonStyle.h"
#include "updates/ProductSetupViews.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

QuillAccessibilityGuide::QuillAccessibilityGuide(QuillAccessibilityAccess& access, const QString& reason,
                                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("permission-guide"));
    auto* status = new ProductSettingsStatus(missing, ProductSettingsStatus::State::needsAttention);
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    auto* check = new ArchiveButton(ArchiveButtonStyle::Kind::outline, checkAgain, actions);
    check->setObjectName(QStringLiteral("permission-check-again"));
    connect(check, &QPushButton::clicked, &access, &QuillAccessibilityAccess::refresh);
    row->addWidget(check);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PermissionGuide(title, reason, status, actions, this));
}
