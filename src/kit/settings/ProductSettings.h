#pragma once

#include "kit/controls/ProductControls.h"
#include "platform/Binding.h"
#include "updater/ProductUpdateStatus.h"

#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class Preferences;
class QWidget;

// Builds a pane's content afresh each time the pane is shown, so its state starts anew.
using ViewFactory = std::function<QWidget*()>;

// One pane of the settings window.
struct ProductSettingsPane {
    QString id;
    QString title;
    QString symbol;
    QString summary;
    // Extra search words, separated by white space.
    QString keywords;
    // The restore-defaults action; empty for none.
    std::function<void()> restore;
    ViewFactory content;
};

// Update state that a host without a live updater supplies.
struct ProductUpdateFallback {
    ProductUpdateFallback() = default;
    ProductUpdateFallback(bool checking, QString status, const std::optional<QString>& latestVersion,
                          const std::optional<QUrl>& releaseURL, const std::optional<QDateTime>& lastChecked,
                          std::function<void()> check)
        : checking(checking), status(std::move(status)), latestVersion(latestVersion), releaseURL(releaseURL),
          lastChecked(lastChecked), check(std::move(check)) {}

    bool checking = false;
    QString status;
    std::optional<QString> latestVersion;
    std::optional<QUrl> releaseURL;
    std::optional<QDateTime> lastChecked;
    std::function<void()> check;
};

// The content of the settings window: the built-in panes and the application's own, which pane is
// shown, the back/forward history and the sidebar search.
class ProductSettings : public QObject {
    Q_OBJECT
public:
    static inline const QString generalId = QStringLiteral("general");
    static inline const QString updatesId = QStringLiteral("updates");
    static inline const QString permissionsId = QStringLiteral("permissions");
    static inline const QString developerId = QStringLiteral("developer");
    // Shown in place of the version when the build carries none.
    static inline const QString developmentBuild = QStringLiteral("개발 빌드");

    ProductSettings(Preferences& preferences, QString name, QString slug, Binding<bool> automatic,
                    bool available, std::function<void()> check,
                    std::optional<ProductUpdateFallback> fallback, QString generalKeywords,
                    QString permissionKeywords, std::function<void()> restoreGeneral,
                    QList<ProductSettingsPane> panes, ViewFactory general, ViewFactory permissions,
                    OpenLink open = systemOpenLink(), ProductUpdateStatus* updates = nullptr,
                    QObject* parent = nullptr);

    const QString& name() const { return appName; }
    const QString& slug() const { return appSlug; }
    const Binding<bool>& automatic() const { return automaticChecks; }
    bool available() const { return canInstall; }
    const std::function<void()>& install() const { return check; }
    const std::optional<ProductUpdateFallback>& fallback() const { return updateFallback; }
    const QList<ProductSettingsPane>& extra() const { return extraPanes; }
    Preferences& preferences() const { return prefs; }
    const OpenLink& openLink() const { return linkOpener; }

    // The three sidebar groups: general and updates; permissions and the application's panes; developer.
    std::array<QList<ProductSettingsPane>, 3> groups() const;
    // The pane shown: the first whose identifier is `selection`, else "general".
    ProductSettingsPane active() const;
    // Whether `pane` is listed for the current search text.
    bool matches(const ProductSettingsPane& pane) const;
    // Whether the search text holds anything but white space.
    bool searching() const;

    const QString& selection() const { return current; }
    const QStringList& back() const { return backList; }
    const QStringList& forward() const { return forwardList; }
    const QString& query() const { return search; }
    void setQuery(const QString& query);

    void open(const QString& id);
    void goBack();
    void goForward();

    // The shared update status (unless the host passed its own).
    ProductUpdateStatus& updates() const { return status; }
    // The host's fallback, only while no updater lives.
    std::optional<ProductUpdateFallback> localFeed() const;
    // The release shown: the status's, or one made from the fallback's latest version.
    std::optional<ProductUpdateStatus::Release> release() const;
    // A release is known and this build can install it.
    bool hasUpdate() const;
    // When the last check ended.
    std::optional<QDateTime> lastChecked() const;
    // The installed version, or none in a development build.
    static std::optional<QString> version();
    // All releases of the application on the source-code host.
    QUrl releaseHistory() const;
    // The application's own icon, or the desktop's generic one.
    static QIcon appIcon();

    // The search rule on its own: every token of `query` begins some token of `text`.
    static bool searchMatches(const QString& text, const QString& query);

signals:
    // The shown pane or the history changed.
    void selectionChanged();
    void queryChanged();
    // Something the sidebar shows besides the panes changed (a release became known).
    void updatesChanged();

private:
    ProductSettingsPane generalPane() const;
    ProductSettingsPane updatesPane() const;
    ProductSettingsPane permissionsPane() const;
    ProductSettingsPane developerPane() const;

    Preferences& prefs;
    QString appName;
    QString appSlug;
    Binding<bool> automaticChecks;
    bool canInstall;
    std::function<void()> check;
    std::optional<ProductUpdateFallback> updateFallback;
    QString generalWords;
    QString permissionWords;
    std::function<void()> restoreGeneral;
    QList<ProductSettingsPane> extraPanes;
    ViewFactory general;
    ViewFactory permissions;
    OpenLink linkOpener;
    ProductUpdateStatus& status;

    QString current;
    QStringList backList;
    QStringList forwardList;
    QString search;
};
