#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class ArchiveButton;
class Preferences;
class QLabel;
class QLineEdit;
class QPushButton;
class SetupPagePreview;

// The main window's content until the user has given their own display name in the messenger: one name
// field, an offer to take the name from the newest saved transcript, and a mock PDF page whose own bubble
// carries the name as it is typed. Confirming hands the trimmed name to `confirm`.
class OwnNameSetup : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("내 이름 설정");
    static inline const QString subtitle = QStringLiteral(
        "카카오톡 대화에 표시되는 이름을 입력하세요. PDF에서 내 메시지를 오른쪽 노란 말풍선으로 표시해요.");
    static inline const QString fieldLabel = QStringLiteral("카카오톡에 표시되는 내 이름");
    static inline const QString pickMenu = QStringLiteral("최근 TXT에서 고르기");
    static inline const QString findTitle = QStringLiteral("최근 TXT에서 이름 찾기");
    static inline const QString findingTitle = QStringLiteral("이름 찾는 중…");
    static inline const QString notFound =
        QStringLiteral("최근 TXT에서 이름을 찾지 못했어요. 이름을 직접 입력할 수 있어요.");
    static inline const QString note = QStringLiteral(
        "최근 TXT와 보관함을 읽으려면 시스템에서 다운로드 또는 지정한 저장 폴더의 접근을 요청할 수 있어요.");
    static inline const QString startTitle = QStringLiteral("시작하기");

    // `downloads` is the user's Downloads folder, searched when no export folder is stored.
    OwnNameSetup(std::function<void(const QString&)> confirm, Preferences& preferences, QString downloads,
                 QWidget* parent = nullptr);

    // The participants of the newest transcript in `folder`; empty when the folder cannot be listed, holds
    // no transcript, or its newest transcript cannot be read. Runs on a worker.
    static QStringList recentNames(const QString& folder);

    void start();
    void findRecentNames();

    bool findingRecentNames() const { return finding; }
    bool searchedRecentNames() const { return searched; }
    const QStringList& recent() const { return names; }

    QLineEdit* nameField() const { return field; }
    ArchiveButton* startButton() const { return startButtonWidget; }
    ArchiveButton* findButton() const { return find; }
    QPushButton* pickButton() const { return pick; }
    QLabel* notFoundLine() const { return notFoundLabel; }
    SetupPagePreview* preview() const { return page; }

signals:
    // A recent-name search ended.
    void recentNamesFound();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    std::function<void(const QString&)> confirm;
    Preferences& prefs;
    QString downloads;
    QStringList names;
    bool finding = false;
    bool searched = false;
    bool focusedOnce = false;

    SetupPagePreview* page;
    QWidget* fieldFrame;
    QLineEdit* field;
    ArchiveButton* find;
    QPushButton* pick;
    QLabel* notFoundLabel;
    ArchiveButton* startButtonWidget;
};
