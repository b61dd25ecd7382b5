/*
 * Stands in for the system's permission page with two dialogs that are built on first use and then
 * reused. The desktop's handlers queue the opening of each dialog, and the prompt's accept button
 * leads on to the settings window. The check box there changes the desktop's live trust flag and
 * the stored one together. Whichever dialog opens second, the settings window is placed beside the
 * prompt.
 */
#include "platform/sim/DemoPermission.h"

#include "platform/sim/DemoAccount.h"
#include "platform/sim/SimDesktop.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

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

// The handlers go first, so the desktop cannot call into a half-destroyed object. The dialogs have
// no parent widget, so they are deleted here; one that was never built is a null pointer, which
// delete accepts.
DemoPermission::~DemoPermission() {
    desk.setPermissionHandlers({}, {});
    delete settings;
    delete prompt;
}

void DemoPermission::setTrusted(bool trusted) {
    desk.setTrusted(trusted);
    account.setTrusted(trusted);
}

// With a screen of 1000x800 at the origin, a 200x100 prompt at (400, 300), a size of 300x150 and a
// gap of 16, the right-hand spot starts at x = 599 + 1 + 16 = 616 and fits.
QPoint DemoPermission::besidePrompt(const QRect& prompt, const QSize& size, const QRect& screen, int gap) {
    // The inner max keeps the upper bound from falling below the lower one when the window is
    // taller than the screen, which std::clamp does not allow.
    const int top =
        std::clamp(prompt.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    const int left =
        std::clamp(prompt.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    const QPoint candidates[] = {
        {prompt.right() + 1 + gap, top},
        {prompt.left() - gap - size.width(), top},
        {left, prompt.bottom() + 1 + gap},
        {left, prompt.top() - gap - size.height()},
    };
    for (const QPoint& at : candidates)
        if (screen.contains(QRect(at, size)))
            return at;
    // Here the window may overlap the prompt; staying on the screen wins.
    return {std::clamp(candidates[0].x(), screen.left(),
                       std::max(screen.left(), screen.right() + 1 - size.width())),
            top};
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
        settings->setMinimumWidth(260);
        connect(check, &QCheckBox::toggled, this, [this](bool on) { setTrusted(on); });
    }
    {
        // Without the blocker, showing the current state would emit toggled and store the flag
        // again.
        const QSignalBlocker block(check);
        check->setChecked(desk.isProcessTrusted());
    }
    // Opened together with the prompt, it stands beside it rather than over its buttons.
    if (prompt && prompt->isVisible()) {
        // The size must be settled before the frame is measured for the placement.
        settings->adjustSize();
        const QRect screen = prompt->screen()->availableGeometry();
        settings->move(besidePrompt(prompt->frameGeometry(), settings->frameGeometry().size(), screen, 16));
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
    // In the middle of the screen, so that the settings window has room beside it.
    prompt->adjustSize();
    const QRect screen = prompt->screen()->availableGeometry();
    // QRect(QPoint(), size).center() is the offset from the prompt's corner to its middle: (499,
    // 399) - (99, 49) puts a 200x100 prompt at (400, 350) on a 1000x800 screen.
    prompt->move(screen.center() - QRect(QPoint(), prompt->size()).center());
    prompt->show();
    prompt->raise();
    if (settings && settings->isVisible())
        settings->move(besidePrompt(prompt->frameGeometry(), settings->frameGeometry().size(), screen, 16));
}

} // namespace sim
