#pragma once

#include <QWidget>

class QuillAccessibilityAccess;

// The permission card shown in place of a feature while the Accessibility permission is missing: why it is
// needed, its state, and a button that checks again.
class QuillAccessibilityGuide : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("손쉬운 사용 권한");
    static inline const QString missing = QStringLiteral("허용 필요");
    static inline const QString checkAgain = QStringLiteral("다시 확인");

    QuillAccessibilityGuide(QuillAccessibilityAccess& access, const QString& reason,
                            QWidget* parent = nullptr);
};
