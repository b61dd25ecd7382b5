/*
 * Checks that a destructive menu item is drawn in red and an ordinary one is not, by grabbing the
 * shown menu and scanning the pixels of each item's row. Each scheme's palette is set on the menu
 * itself, so the application's palette is left alone.
 */
#include "kit/controls/ProductMenu.h"

#include "kit/appearance/ThemeManager.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The most saturated colour drawn in a rectangle of the menu.
QColor mostSaturated(const QImage& shot, const QRect& area) {
    // Gray has saturation 0, so a row without colour returns it unchanged.
    QColor best = Qt::gray;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Weighting by brightness keeps near-black pixels, whose saturation can be high, from
            // winning.
            if (c.hsvSaturation() * c.value() > best.hsvSaturation() * best.value())
                best = c;
        }
    return best;
}

TEST(ProductMenuTest, ADestructiveItemIsDrawnInRedInBothSchemes) {
    for (const QPalette& palette : {ThemeManager::lightPalette(), ThemeManager::darkPalette()}) {
        ProductMenu menu;
        menu.setPalette(palette);
        QAction* rename = menu.addAction(QStringLiteral("이름 수정"));
        QAction* remove = menu.addDestructiveAction(QStringLiteral("등록 목록에서 제거"), &menu, [] {});
        EXPECT_FALSE(ProductMenu::isDestructive(rename));
        EXPECT_TRUE(ProductMenu::isDestructive(remove));
        menu.popup(QPoint(100, 100));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        const QImage shot = menu.grab().toImage();

        const QColor red = mostSaturated(shot, menu.actionGeometry(remove));
        // Hue is a circle and red lies at both ends of it. Gray reports a hue of -1 and would pass
        // here, so the saturation check is needed too.
        EXPECT_TRUE(red.hue() <= 10 || red.hue() >= 350) << red.name().toStdString();
        EXPECT_GT(red.hsvSaturation(), 150);
        // The other item keeps the menu's own text colour: nothing coloured in its row.
        EXPECT_LT(mostSaturated(shot, menu.actionGeometry(rename)).hsvSaturation(), 40);
        menu.close();
    }
}

} // namespace
