#pragma once

#include <QObject>

#include <functional>

// Whether the application may drive the messenger (the Accessibility permission), one per process. The
// main window and its sheets read `allowed`; `refresh` reads the trust state again.
class QuillAccessibilityAccess : public QObject {
    Q_OBJECT
public:
    // `isTrusted` answers the trust check without a prompt.
    explicit QuillAccessibilityAccess(std::function<bool()> isTrusted, QObject* parent = nullptr);

    bool allowed() const { return isAllowed; }
    bool didRequest() const { return requested; }

    void refresh();

signals:
    void changed();

private:
    std::function<bool()> isTrusted;
    bool isAllowed;
    bool requested = false;
};
