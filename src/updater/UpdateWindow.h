#pragma once

#include "updater/FeedItem.h"

#include <QDialog>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace upd {

// The updater's own small window: a check under way, a found release with its notes, up to date, or a
// failure. Outside text is shown as plain text only.
class UpdateWindow : public QDialog {
    Q_OBJECT
public:
    enum class State { checking, found, upToDate, failed };

    static inline const QString windowTitle = QStringLiteral("소프트웨어 업데이트");
    static inline const QString checkingText = QStringLiteral("업데이트 확인 중…");
    static inline const QString foundText = QStringLiteral("새 버전이 있습니다");
    static inline const QString upToDateText = QStringLiteral("최신 버전을 사용하고 있습니다.");
    static inline const QString failedText = QStringLiteral("업데이트를 확인하지 못했어요.");
    static inline const QString installTitle = QStringLiteral("설치");
    static inline const QString laterTitle = QStringLiteral("나중에");
    static inline const QString okTitle = QStringLiteral("확인");

    UpdateWindow(QString appName, QString currentVersion, QWidget* parent = nullptr);

    void showChecking();
    void showFound(const FeedItem& item, const std::optional<QString>& notes);
    void showUpToDate();
    void showFailed();

    State state() const { return current; }
    const std::optional<FeedItem>& item() const { return release; }
    QLabel* headline() const { return heading; }
    QLabel* detailText() const { return detail; }
    QLabel* notesText() const { return notes; }
    QPushButton* installButton() const { return install; }
    QPushButton* laterButton() const { return later; }

signals:
    // The user chose to install the shown release.
    void installRequested(const upd::FeedItem& item);

private:
    void setState(State state);

    QString appName;
    QString currentVersion;
    State current = State::checking;
    std::optional<FeedItem> release;
    QLabel* heading;
    QLabel* detail;
    QScrollArea* notesArea;
    QLabel* notes;
    QPushButton* install;
    QPushButton* later;
};

} // namespace upd
