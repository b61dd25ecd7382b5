#pragma once

#include "kit/controls/ProductControls.h"
#include "platform/Binding.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QMenu;
class QMenuBar;
class QPushButton;

// The menu texts of the settings module.
namespace AppMenuText {
inline const QString check = QStringLiteral("업데이트 확인…");
inline const QString automatic = QStringLiteral("새 버전 자동 알림");
inline const QString settings = QStringLiteral("설정…");
} // namespace AppMenuText

// The two help actions: the product page and a mail to the maker.
namespace ProductSupport {
// The maker's page of the application: the web site, "/app/", the slug and "/"; none when it does not parse.
std::optional<QUrl> websiteUrl(const QString& slug);
// "mailto:" and the maker's contact address; none when it does not parse.
std::optional<QUrl> contactUrl();
void openWebsite(const QString& slug, const OpenLink& open = systemOpenLink());
void openContact(const OpenLink& open = systemOpenLink());
} // namespace ProductSupport

// The menu items every application of the maker shares: the update check, the settings command and two
// help links.
class ProductCommands {
public:
    static inline const QString website = QStringLiteral("웹사이트 열기");
    static inline const QString contact = QStringLiteral("문제 제보…");
    static inline const QString helpMenu = QStringLiteral("도움말");
    static inline const QKeySequence settingsShortcut{QStringLiteral("Ctrl+,")};

    ProductCommands(QString slug, std::function<void()> settings, std::function<void()> check,
                    OpenLink open = systemOpenLink());

    struct Items {
        QMenu* application = nullptr;
        QMenu* help = nullptr;
        QAction* check = nullptr;
        QAction* settings = nullptr;
        QAction* website = nullptr;
        QAction* contact = nullptr;
    };

    // Adds an application menu (update check, then settings) and a help menu (the two links) to `bar`.
    // The settings shortcut works in every window of the application.
    Items install(QMenuBar* bar) const;

    const QString& slug() const { return appSlug; }

private:
    QString appSlug;
    std::function<void()> settings;
    std::function<void()> check;
    OpenLink open;
};

// A pair of update controls for a settings page: the automatic-check switch and the check button.
class UpdateSettingsControls : public QWidget {
    Q_OBJECT
public:
    static inline const QString automaticIdentifier = QStringLiteral("automatic-update-checks");

    UpdateSettingsControls(Binding<bool> automatic, bool available, std::function<void()> check,
                           QWidget* parent = nullptr);

    QCheckBox* toggle() const { return automaticSwitch; }
    QPushButton* checkButton() const { return button; }

private:
    QCheckBox* automaticSwitch;
    QPushButton* button;
};
