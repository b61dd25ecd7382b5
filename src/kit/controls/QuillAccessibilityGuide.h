#pragma once

#include <QWidget>

#include <functional>

// The permission card shown in place of a feature while the Accessibility permission is missing: why it is
// needed, its state, a button that opens the permission page and one that checks again. Its users show it
// only while the permission is missing, so it always says that it is needed.
class QuillAccessibilityGuide : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("손쉬운 사용 권한이 필요해요");
    static inline const QString status = QStringLiteral("현재 상태 · 허용 필요");
    static inline const QString openSettingsTitle = QStringLiteral("시스템 설정 열기");
    static inline const QString checkAgain = QStringLiteral("다시 확인");

    // `openSettings` opens the permission page, `readAgain` reads the permission again.
    QuillAccessibilityGuide(std::function<void()> openSettings, std::function<void()> readAgain,
                            const QString& reason, QWidget* parent = nullptr);
};
