#pragma once

#include "kit/controls/ProductAlert.h"
#include "platform/Preferences.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

// Says that this run's settings are not stored: the settings file was not read (it was left as it is, and the
// run started on the defaults) or a write would have waited on the file, and nothing more is written, told
// once; or a write did not reach the file, told once for each spell of failed writes, which a write that
// reaches the file ends. Told over the main window once it is up, or, when it happens later in the run, over
// the application's active window (the main window when none is), which is in front again after 확인.
// The main window owns it.
class SettingsNotice : public QObject {
    Q_OBJECT
public:
    inline static const QString unreadTitle = QStringLiteral("설정 파일을 읽을 수 없어요");
    inline static const QString tooLargeDetail = QStringLiteral(
        "설정 파일이 너무 커서 읽지 않고 기본 설정으로 시작했어요. 파일은 그대로 두었고, 이번에 바꾼 설정은 "
        "종료하면 사라져요.");
    inline static const QString unreadDetail = QStringLiteral(
        "설정 파일을 열 수 없어서 기본 설정으로 시작했어요. 파일은 그대로 두었고, 이번에 바꾼 설정은 "
        "종료하면 사라져요.");
    inline static const QString unwrittenTitle = QStringLiteral("설정을 저장할 수 없어요");
    inline static const QString lockDetail = QStringLiteral(
        "설정 파일의 잠금 파일이 일반 파일이 아니거나 다른 프로그램이 놓지 않아요. 지금부터 바꾼 설정은 "
        "저장하지 않고, 종료하면 사라져요.");
    inline static const QString fileDetail = QStringLiteral(
        "설정 파일이 일반 파일이 아니거나 너무 커졌어요. 지금부터 바꾼 설정은 저장하지 않고, 종료하면 "
        "사라져요.");
    // Followed by the entry in the way and the system's reason.
    inline static const QString unwritableDetail = QStringLiteral(
        "설정을 아래 위치에 저장하지 못해 설정 파일은 그대로 두었어요. 저장할 수 있게 되면 설정을 "
        "다음에 바꿀 때 이번에 바꾼 설정을 모두 저장해요. 그 전에 종료하면 저장하지 못한 설정은 사라져요.");
    inline static const QString button = QStringLiteral("확인");

    SettingsNotice(Preferences& preferences, QWidget* window, QObject* parent = nullptr);

    // The notice while it shows.
    ProductAlert* notice() const { return box; }

private:
    void tell();

    Preferences& prefs;
    QPointer<QWidget> window;
    QPointer<ProductAlert> box;
    // What was told, until a write reaches the file again.
    std::optional<Preferences::Stored> told;
    bool waiting = false;
};
