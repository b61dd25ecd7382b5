#pragma once

#include "platform/Cancel.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class Clock;

// Whether the application may drive the messenger (the Accessibility permission), one per process. The
// main window and its sheets read `allowed`; `refresh` reads the trust state again; `openSettings` asks for
// the permission and then watches for it for a while.
class QuillAccessibilityAccess : public QObject {
    Q_OBJECT
public:
    static constexpr int pollChecks = 120;
    static constexpr std::chrono::milliseconds pollInterval{1000};

    // Opens the system's page for the permission; `requestAccess` also asks for the system's prompt.
    using OpenSettings = std::function<void(bool requestAccess)>;

    // `isTrusted` answers the trust check without a prompt. Without `openPermission` nothing is opened;
    // without a clock the poll runs on real time.
    explicit QuillAccessibilityAccess(std::function<bool()> isTrusted, OpenSettings openPermission = {},
                                      Clock* clock = nullptr,
                                      std::chrono::milliseconds interval = pollInterval,
                                      QObject* parent = nullptr);
    ~QuillAccessibilityAccess() override;

    bool allowed() const { return isAllowed; }
    bool didRequest() const { return requested; }
    // A poll started by `openSettings` is still checking.
    bool polling() const { return pollRunning; }

    // Reads the trust state again; a change notifies, and a granted permission ends the poll.
    void refresh();
    // Asks for the system's prompt once per process (only while the permission is missing), opens the
    // permission page, and checks once per interval, at most 120 times, until the permission is granted.
    void openSettings();

signals:
    void changed();

private:
    static QCoro::Task<void> poll(QPointer<QuillAccessibilityAccess> self, Clock* clock,
                                  std::chrono::milliseconds interval, CancelToken token);
    void cancelPoll();

    std::function<bool()> isTrusted;
    OpenSettings openPermission;
    Clock* clock;
    std::chrono::milliseconds interval;
    bool isAllowed;
    bool requested = false;
    std::optional<CancelSource> permissionCheck;
    bool pollRunning = false;
};
