#include "platform/sim/DemoPermission.h"

#include "platform/sim/DemoAccount.h"
#include "platform/sim/SimDesktop.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace sim {

DemoPermission::DemoPermission(SimDesktop& desktop, DemoAccount& demo, QObject* parent)
    : QObject(parent), desk(desktop), account(demo) {
    // The handlers run inside a backend call: the windows open on the next turn of the event loop.
    QPointer<DemoPermission> self(this);
    desk.setPermissionHandlers(
        [self] {
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->showSettings();
            });
        },
        [self] {
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->showPrompt();
            });
        });
}

DemoPermission::~DemoPermission() {
    desk.setPermissionHandlers({}, {});
    delete settings;
    delete prompt;
}

void DemoPermission::setTrusted(bool trusted) {
    desk.setTrusted(trusted);
    account.setTrusted(trusted);
}

void DemoPermission::showSettings() {
    if (!settings) {
        settings = new QDialog;
        settings->setObjectName(QStringLiteral("demo-accessibility"));
        settings->setWindowTitle(windowTitle);
        auto* layout = new QVBoxLayout(settings);
        check = new QCheckBox(appName, settings);
        check->setObjectName(QStringLiteral("demo-accessibility-quillary"));
        layout->addWidget(check);
        connect(check, &QCheckBox::toggled, this, [this](bool on) { setTrusted(on); });
    }
    {
        const QSignalBlocker block(check);
        check->setChecked(desk.isProcessTrusted());
    }
    settings->show();
    settings->raise();
}

void DemoPermission::showPrompt() {
    if (!prompt) {
        prompt = new QDialog;
        prompt->setObjectName(QStringLiteral("demo-accessibility-prompt"));
        prompt->setWindowTitle(windowTitle);
        auto* layout = new QVBoxLayout(prompt);
        auto* label = new QLabel(promptText, prompt);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
        auto* buttons = new QDialogButtonBox(prompt);
        QPushButton* open = buttons->addButton(openSettingsLabel, QDialogButtonBox::AcceptRole);
        buttons->addButton(denyLabel, QDialogButtonBox::RejectRole);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, prompt, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, prompt, &QDialog::reject);
        connect(prompt, &QDialog::accepted, this, &DemoPermission::showSettings);
        open->setDefault(true);
    }
    prompt->show();
    prompt->raise();
}

} // namespace sim
