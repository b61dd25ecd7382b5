#include "kit/settings/SettingsGuidePlacement.h"

#include <gtest/gtest.h>

namespace {

QVariantMap window(qint64 pid, const QRectF& bounds, int layer = 0,
                   std::optional<double> alpha = std::nullopt) {
    QVariantMap w{{QStringLiteral("pid"), pid},
                  {QStringLiteral("layer"), layer},
                  {QStringLiteral("bounds"), QVariantMap{{QStringLiteral("X"), bounds.x()},
                                                         {QStringLiteral("Y"), bounds.y()},
                                                         {QStringLiteral("Width"), bounds.width()},
                                                         {QStringLiteral("Height"), bounds.height()}}}};
    if (alpha)
        w.insert(QStringLiteral("alpha"), *alpha);
    return w;
}

} // namespace

using namespace SettingsGuidePlacement;

TEST(SettingsGuidePlacementTest, ATopLeftFrameBecomesABottomLeftOne) {
    EXPECT_EQ(appKitFrame(QRectF(0, 0, 300, 100), 900), QRectF(0, 800, 300, 100));
    EXPECT_EQ(appKitFrame(QRectF(50, 200, 300, 100), 900), QRectF(50, 600, 300, 100));
}

TEST(SettingsGuidePlacementTest, SettingsWindowLookup) {
    const QList<QRectF> screens{QRectF(0, 0, 1440, 900)};
    const QRectF big(100, 100, 700, 500);
    // No settings window on this desktop.
    EXPECT_FALSE(settingsWindowFrame());
    EXPECT_FALSE(settingsWindowFrame({window(7, big)}, {}, screens));
    EXPECT_FALSE(settingsWindowFrame({window(7, big)}, {7}, {}));
    // Too small, another layer, another process, transparent: skipped; the frontmost that passes wins.
    const QList<QVariantMap> windows{window(7, QRectF(0, 0, 399, 500)),
                                     window(7, QRectF(0, 0, 500, 299)),
                                     window(7, big, 3),
                                     window(8, big),
                                     window(7, big, 0, 0.0),
                                     window(7, QRectF(10, 20, 400, 300), 0, 1.0),
                                     window(7, big)};
    EXPECT_EQ(settingsWindowFrame(windows, {7}, screens), QRectF(10, 580, 400, 300));
    EXPECT_EQ(settingsWindowFrame({window(7, big)}, {7}, screens), QRectF(100, 300, 700, 500));
    QVariantMap noBounds = window(7, big);
    noBounds.remove(QStringLiteral("bounds"));
    EXPECT_FALSE(settingsWindowFrame({noBounds}, {7}, screens));
}

TEST(SettingsGuidePlacementTest, FrameBeside) {
    const QList<QRectF> screens{QRectF(0, 0, 1440, 900)};
    const QRectF settings(300, 300, 500, 400); // top edge at y = 700
    const QSizeF size(320, 240);
    // Room on the right: g to the right, tops level.
    EXPECT_EQ(frame(size, settings, screens, false, 16), QRectF(816, 460, 320, 240));
    // Below preferred: g below, right edges level.
    EXPECT_EQ(frame(size, settings, screens, true, 16), QRectF(480, 44, 320, 240));
    // No room on the right: the left.
    EXPECT_EQ(frame(size, QRectF(1000, 300, 420, 400), screens, false, 16), QRectF(664, 460, 320, 240));
    // The rectangle fills the screen: every spot overlaps equally; the first preference wins, clamped.
    const QRectF whole(0, 0, 1440, 900);
    EXPECT_EQ(frame(size, whole, screens, false, 16),
              QRectF(1440 - 12 - 320, 900 - 240, 320, 240).adjusted(0, -12, 0, -12));
    EXPECT_EQ(frame(size, whole, screens, true, 16), QRectF(1440 - 12 - 320, 12, 320, 240));
    // No screens: the rectangle itself, inset by 12; every spot overlaps, so the right one, clamped.
    EXPECT_EQ(frame(size, QRectF(0, 0, 400, 300), {}, false, 16), QRectF(68, 48, 320, 240));
    // The screen that holds most of the rectangle is used: the right spot is clamped onto the rectangle
    // there, so the free left spot wins.
    const QList<QRectF> two{QRectF(0, 0, 1000, 800), QRectF(1000, 0, 1000, 800)};
    EXPECT_EQ(frame(size, QRectF(1500, 300, 300, 300), two, false, 10), QRectF(1170, 360, 320, 240));
}
