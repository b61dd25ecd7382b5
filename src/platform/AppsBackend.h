#pragma once

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

// Finding, launching, activating and inspecting applications; opening the permission page.
namespace apps {

inline constexpr auto messengerBundleId = "com.kakao.KakaoTalkMac";
inline constexpr auto permissionPageUrl =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
inline constexpr auto bundleVersionKey = "CFBundleVersion";

class Backend {
public:
    virtual ~Backend() = default;
    // None: not installed.
    virtual std::optional<QString> applicationPath(const QString& bundleId) = 0;
    // None: the launch failed.
    virtual QCoro::Task<std::optional<qint32>> openApplication(const QString& path, bool activates) = 0;
    // The first is the one used.
    virtual std::vector<qint32> runningApplications(const QString& bundleId) = 0;
    virtual bool isActive(qint32 pid) = 0;
    virtual bool activate(qint32 pid) = 0; // no options
    virtual std::optional<QString> bundlePath(qint32 pid) = 0;
    virtual std::optional<QString> infoString(const QString& bundlePath, const QString& key) = 0;
    // Our own application to the front.
    virtual void activateSelf() = 0;
    virtual bool openUrl(const QUrl&) = 0;
};

} // namespace apps
