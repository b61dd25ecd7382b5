#pragma once

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class ProductSettings;
class ProductSettingsSwitch;
class QVBoxLayout;

// The content of the "updates" pane: the check status in one row, the notes of a found release, the
// installed version, the automatic-check switch and the link to all releases. It keeps no state: the status
// row and the notes are rebuilt from the settings and the shared update status whenever they change.
class ProductUpdatePane : public QWidget {
    Q_OBJECT
public:
    static inline const QString unavailableTitle = QStringLiteral("이 빌드에서 업데이트를 설치할 수 없어요");
    static inline const QString releasesTitle = QStringLiteral("릴리스 보기");
    static inline const QString checkingTitle = QStringLiteral("업데이트 확인 중…");
    static inline const QString checkTitle = QStringLiteral("지금 확인");
    static inline const QString retryTitle = QStringLiteral("다시 확인");
    static inline const QString updateNowTitle = QStringLiteral("지금 업데이트");
    static inline const QString openReleaseTitle = QStringLiteral("릴리스 열기");
    static inline const QString newVersion = QStringLiteral("새 버전이 있습니다.");
    static inline const QString currentVersionBefore = QStringLiteral(" 현재 버전은 ");
    static inline const QString currentVersionAfter = QStringLiteral("입니다.");
    static inline const QString lastCheckedBefore = QStringLiteral("마지막 확인 ");
    static inline const QString automaticOff = QStringLiteral("자동 확인이 꺼져 있습니다.");
    static inline const QString notesHeaderAfter = QStringLiteral("의 변경 사항");
    static inline const QString viewOnHostAfter = QStringLiteral("에서 보기");
    static inline const QString installedTitle = QStringLiteral("설치된 버전");
    static inline const QString dailyCaption = QStringLiteral("하루에 한 번 새 버전을 확인합니다.");
    static inline const QString allReleases = QStringLiteral("모든 릴리스 보기");

    explicit ProductUpdatePane(const ProductSettings& settings, QWidget* parent = nullptr);

    // "마지막 확인 " and the time in the Korean form ("(화) 오후 3:07"), local time.
    static QString lastCheckedText(const QDateTime& time);

    ProductSettingsSwitch* automaticSwitch() const { return toggle; }
    // The status row's title and detail (idle and unavailable rows), its button, and the version value.
    QLabel* statusTitle() const { return status; }
    QLabel* statusDetail() const { return detail; }
    QPushButton* statusButton() const { return button; }
    QLabel* installedVersion() const { return installed; }
    // The notes section, while shown.
    QWidget* notesSection() const { return notes; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* makeStatusRow();
    QWidget* makeNotesSection();
    QWidget* statusRow(const QString& title, const QString& symbol, const QColor* tint, const QString& detail,
                       QWidget* accessory);
    void firstCheck();

    const ProductSettings& settings;
    QVBoxLayout* column;
    QPointer<QWidget> statusSection;
    QPointer<QWidget> notes;
    QPointer<QLabel> status;
    QPointer<QLabel> detail;
    QPointer<QPushButton> button;
    ProductSettingsSwitch* toggle;
    QLabel* installed;
};
