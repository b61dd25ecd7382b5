/*
 * Checks when the spinner turns, how large it is, what colour it draws in and how assistive
 * technology sees it. Movement is read from isAnimating() and frame(), while colour is read from
 * real pixels by strongestSpoke. Spinners are children of a window on the stack, which deletes
 * them. Tests that depend on running frames or on drawing wait until that window is exposed.
 */
#include "kit/controls/ProgressSpinner.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/appearance/ThemeManager.h"

#include <QAccessible>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The spokes as drawn on `palette`'s window colour: the drawn pixel furthest from the background.
QColor strongestSpoke(ProgressSpinner& spinner) {
    // The whole window is grabbed so that the spokes lie on the background they are seen against;
    // mapTo then finds the spinner's part of the picture.
    const QImage shot = spinner.window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area(spinner.mapTo(spinner.window(), QPoint(0, 0)), spinner.size());
    const QColor background = spinner.palette().color(QPalette::Window);
    QColor strongest = background;
    // Starts from the background itself. If nothing was drawn, the background comes back and the
    // contrast check of the caller fails.
    int distance = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            const int d = std::abs(c.lightness() - background.lightness());
            if (d > distance) {
                distance = d;
                strongest = c;
            }
        }
    return strongest;
}

TEST(ProgressSpinnerTest, TurnsOnlyWhileShown) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* holder = new QWidget(&window);
    layout->addWidget(holder);
    auto* spinner = new ProgressSpinner(holder);
    EXPECT_FALSE(spinner->isAnimating()) << "not yet shown";

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(spinner->isAnimating());
    const int first = spinner->frame();
    // Waits for a different frame, not a higher one, so a count that starts over passes too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spinner->frame() != first; }, 1000));

    // Hidden itself, or with what holds it, or with its window: it stops; shown again, it turns again.
    const std::pair<const char*, QWidget*> hiders[] = {
        {"itself", spinner}, {"its holder", holder}, {"its window", &window}};
    for (const auto& [label, hidden] : hiders) {
        // Each round shows its widget again before the next begins, so all three start from a
        // turning spinner.
        hidden->hide();
        EXPECT_FALSE(spinner->isAnimating()) << label;
        const int stopped = spinner->frame();
        QTest::qWait(200);
        EXPECT_EQ(spinner->frame(), stopped) << label;
        hidden->show();
        // No events are processed in between, so turning has to resume within show() itself.
        EXPECT_TRUE(spinner->isAnimating()) << label;
    }
}

TEST(ProgressSpinnerTest, IsSmallAndFollowsTheInterfaceSize) {
    QWidget window;
    auto* spinner = new ProgressSpinner(&window);
    window.show();
    EXPECT_EQ(spinner->size(), QSize(16, 16));
    setInterfaceScale(&window, 1.3);
    // 16 times 1.3 is 20.8, rounded to 21. The scale is set on the window and has to reach the
    // child.
    EXPECT_EQ(spinner->size(), QSize(21, 21));
    EXPECT_EQ(spinner->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

TEST(ProgressSpinnerTest, DrawsInThePalettesTextColourInBothSchemes) {
    for (const QPalette& palette : {ThemeManager::lightPalette(), ThemeManager::darkPalette()}) {
        QWidget window;
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* spinner = new ProgressSpinner(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QColor spoke = strongestSpoke(*spinner);
        const QColor text = palette.color(QPalette::WindowText);
        const QColor background = palette.color(QPalette::Window);
        // Towards the text colour, well away from the background; never the old blue.
        EXPECT_GT(std::abs(spoke.lightness() - background.lightness()), 80);
        // The spoke's lightness must lie nearer the text than the background. This leaves room for
        // faded and smoothed spokes, which do not reach the exact text colour.
        EXPECT_LT(std::abs(spoke.lightness() - text.lightness()),
                  std::abs(spoke.lightness() - background.lightness()));
        // Saturation runs from 0 to 255 and a pure grey has 0, so a tinted spoke fails here.
        EXPECT_LT(spoke.saturation(), 40);
    }
}

TEST(ProgressSpinnerTest, AssistiveTechnologyReadsABusyIndicatorByItsName) {
    QWidget window;
    auto* spinner = new ProgressSpinner(&window);
    spinner->setAccessibleName(QStringLiteral("PDF를 만드는 중…"));
    window.show();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(spinner);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("PDF를 만드는 중…"));
    // A progress bar without a value needs the busy state to be told apart from one that stands
    // still.
    EXPECT_TRUE(iface->state().busy);
}

} // namespace
