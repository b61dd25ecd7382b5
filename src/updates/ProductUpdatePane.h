#pragma once

#include <QWidget>

class ProductSettings;
class ProductSettingsSwitch;
class QLabel;
class QPushButton;

// The content of the "updates" pane: the check status, the installed version, the automatic-check
// switch and the link to all releases. Until an updater is alive the status comes from the host's
// fallback, or reads as never checked.
class ProductUpdatePane : public QWidget {
    Q_OBJECT
public:
    static inline const QString unavailableTitle = QStringLiteral("이 빌드에서 업데이트를 설치할 수 없어요");
    static inline const QString releasesTitle = QStringLiteral("릴리스 보기");
    static inline const QString neverCheckedTitle = QStringLiteral("새 버전 확인");
    static inline const QString checkTitle = QStringLiteral("지금 확인");
    static inline const QString automaticOff = QStringLiteral("자동 확인이 꺼져 있습니다.");
    static inline const QString installedTitle = QStringLiteral("설치된 버전");
    static inline const QString dailyCaption = QStringLiteral("하루에 한 번 새 버전을 확인합니다.");
    static inline const QString allReleases = QStringLiteral("모든 릴리스 보기");

    explicit ProductUpdatePane(const ProductSettings& settings, QWidget* parent = nullptr);

    ProductSettingsSwitch* automaticSwitch() const { return toggle; }
    QLabel* statusTitle() const { return status; }
    QLabel* statusDetail() const { return detail; }
    QLabel* installedVersion() const { return installed; }

private:
    ProductSettingsSwitch* toggle;
    QLabel* status;
    QLabel* detail;
    QLabel* installed;
};
