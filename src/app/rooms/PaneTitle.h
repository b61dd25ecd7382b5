#pragma once

#include <QWidget>

// The main window's pane title: large bold text on at most two lines; a longer title is cut in the middle
// and shown whole in its tooltip. Read as a heading by assistive technology.
class PaneTitle : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxLines = 2;

    explicit PaneTitle(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return full; }
    // What is drawn at `width`: the whole title, or the title cut in the middle to fit two lines.
    QString shownText(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int lineCount(const QString& text, int width) const;

    QString full;
};
