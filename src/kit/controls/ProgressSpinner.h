#pragma once

#include <QBasicTimer>
#include <QWidget>

// A small indeterminate progress indicator: spokes round a centre, the bright one turning, in the palette's
// text colour. It turns only while it is shown, and assistive technology reads it as a busy progress
// indicator named by its accessible name.
class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    // The small control size: 16 points a side at 100 %.
    static constexpr double smallSide = 16;

    explicit ProgressSpinner(QWidget* parent = nullptr, double side = smallSide);

    bool isAnimating() const { return timer.isActive(); }
    // The spoke drawn brightest now, 0 to spokes - 1.
    int frame() const { return step; }

    static constexpr int spokes = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QBasicTimer timer;
    int step = 0;
};
