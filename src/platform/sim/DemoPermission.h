#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;

namespace sim {

class DemoAccount;
class SimDesktop;

// The demo's stand-in for the system's Accessibility settings: opening the permission page shows a small
// window listing "Quillary" with a check box bound to the demo's trust flag (stored with the account), and
// the trust prompt, asked while untrusted, offers to open it.
class DemoPermission : public QObject {
    Q_OBJECT
public:
    inline static const QString windowTitle = QStringLiteral("손쉬운 사용");
    inline static const QString appName = QStringLiteral("Quillary");
    inline static const QString promptText =
        QStringLiteral("Quillary가 데모 카카오톡을 제어하려면 손쉬운 사용 권한이 필요해요.");
    inline static const QString openSettingsLabel = QStringLiteral("설정 열기");
    inline static const QString denyLabel = QStringLiteral("거부");

    // Installs itself as the desktop's permission flow; both must outlive it.
    DemoPermission(SimDesktop& desktop, DemoAccount& account, QObject* parent = nullptr);
    ~DemoPermission() override;

    void showSettings();
    void showPrompt();

    // Where a window of `size` goes beside `prompt` (frame rectangles) within `screen`: on its right, else on
    // its left, else below it, else above it, `gap` apart; clamped into the screen when none of them fits.
    static QPoint besidePrompt(const QRect& prompt, const QSize& size, const QRect& screen, int gap);
    QDialog* settingsWindow() const { return settings; }
    QDialog* promptDialog() const { return prompt; }

private:
    void setTrusted(bool trusted);

    SimDesktop& desk;
    DemoAccount& account;
    QPointer<QDialog> settings;
    QPointer<QCheckBox> check;
    QPointer<QDialog> prompt;
};

} // namespace sim
