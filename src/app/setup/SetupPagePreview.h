#pragma once

#include <QWidget>

// A small mock page of a chat PDF: the other party's bubble on the left and the user's own, under their
// name, on the right. Drawn in the fixed preview colours whatever the scheme.
class SetupPagePreview : public QWidget {
    Q_OBJECT
public:
    static inline const QString pageTitle = QStringLiteral("PDF 미리보기");
    static inline const QString otherName = QStringLiteral("상대방");
    static inline const QString otherMessage = QStringLiteral("상대방 메시지");
    static inline const QString ownPlaceholder = QStringLiteral("내 이름");
    static inline const QString ownMessage = QStringLiteral("내 메시지");

    explicit SetupPagePreview(QWidget* parent = nullptr);

    void setName(const QString& name);
    // The name over the own bubble: the name, or "내 이름" while it is empty.
    QString shownName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name;
};
