/*
 * Pins down the look of the archive theme: the palette's colours for the dark and light schemes,
 * the fill, border, ink and opacity a button style yields for its kind and state, and the size and
 * painting of a real button. The style is tested as a plain computation from palette and flags,
 * while the last test renders the widget into an image and reads pixels back.
 */
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/look/ArchivePalette.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

TEST(ArchivePaletteTest, EachSchemeTakesItsColumn) {
    const ArchivePalette dark(ColorScheme::dark);
    const ArchivePalette light(ColorScheme::light);
    EXPECT_EQ(dark.canvas, QColor(0x23, 0x23, 0x25));
    EXPECT_EQ(dark.ink, QColor(0xF2, 0xF2, 0xF3));
    EXPECT_EQ(dark.rail, QColor(0x1C, 0x1C, 0x1E));
    // The dark scheme marks a selection with the shared gold, while the light one has a darker
    // tone of its own. The static colours below do not depend on the scheme.
    EXPECT_EQ(dark.selectionIcon, ArchivePalette::gold());
    EXPECT_EQ(light.canvas, QColor(0xFC, 0xFC, 0xFC));
    EXPECT_EQ(light.secondary, QColor(0x62, 0x62, 0x67));
    EXPECT_EQ(light.railSelection, QColor(0xE1, 0xE1, 0xE4));
    EXPECT_EQ(light.selectionIcon, QColor(0x80, 0x60, 0x25));
    EXPECT_NE(light.selectionIcon, ArchivePalette::gold());
    EXPECT_EQ(ArchivePalette::gold(), QColor(0xF4, 0xC7, 0x70));
    EXPECT_EQ(ArchivePalette::buttonInk(), QColor(0x32, 0x27, 0x15));
    EXPECT_EQ(ArchivePalette::previewGold(), QColor(0xFF, 0xE2, 0x8B));
}

// One button state and the look expected for it; the two has-flags say whether the optional fill
// and border are set at all.
struct LookCase {
    ArchiveButtonStyle::Kind kind;
    bool pressed;
    bool enabled;
    bool hasFill;
    bool hasBorder;
    double opacity;
};

TEST(ArchiveButtonStyleTest, LookFollowsKindAndState) {
    using K = ArchiveButtonStyle::Kind;
    const ArchivePalette palette(ColorScheme::light);
    // Primary is filled in every state, whereas outline and quiet gain a fill only while pressed
    // and enabled. Only outline has a border, and being disabled lowers the opacity to 0.46 for
    // every kind.
    const LookCase cases[] = {
        {K::primary, false, true, true, false, 1.0},   {K::primary, true, true, true, false, 1.0},
        {K::primary, false, false, true, false, 0.46}, {K::primary, true, false, true, false, 0.46},
        {K::outline, false, true, false, true, 1.0},   {K::outline, true, true, true, true, 1.0},
        {K::outline, true, false, false, true, 0.46},  {K::quiet, false, true, false, false, 1.0},
        {K::quiet, true, true, true, false, 1.0},      {K::quiet, false, false, false, false, 0.46},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << int(c.kind) << " pressed " << c.pressed << " enabled " << c.enabled);
        const auto look = ArchiveButtonStyle{c.kind}.look(palette, c.pressed, c.enabled);
        EXPECT_EQ(look.fill.has_value(), c.hasFill);
        EXPECT_EQ(look.border.has_value(), c.hasBorder);
        EXPECT_DOUBLE_EQ(look.opacity, c.opacity);
        EXPECT_EQ(look.ink, c.kind == K::primary ? ArchivePalette::buttonInk() : palette.ink);
        if (c.kind == K::primary) {
            // Gold, faded while pressed; a disabled button never looks pressed.
            EXPECT_EQ(look.fill->rgb(), ArchivePalette::gold().rgb());
            // rgb() leaves out alpha, so the colour check above also holds for the faded fill.
            // Alpha needs a tolerance because QColor stores it as a 16-bit integer, which cannot
            // hold 0.76 exactly.
            EXPECT_NEAR(look.fill->alphaF(), c.pressed && c.enabled ? 0.76 : 1.0, 1e-3);
        } else if (look.fill) {
            EXPECT_EQ(*look.fill, palette.hover);
        }
        if (look.border)
            EXPECT_EQ(*look.border, palette.rule);
    }
}

TEST(ArchiveButtonStyleTest, ButtonIsAtLeast32HighAndGrowsWithItsInset) {
    ArchiveButton button(ArchiveButtonStyle::Kind::primary, QStringLiteral("시작하기"));
    EXPECT_EQ(button.sizeHint().height(), 32);
    button.setVerticalInset(20);
    EXPECT_GT(button.sizeHint().height(), 32);
    // The button is in no layout, so it must be given its hinted size by hand before the image
    // takes its dimensions from it.
    button.resize(button.sizeHint());
    // The primary fill reaches the corners' inside and the label stays inside the button.
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Without DrawWindowBackground, pixels the button does not paint stay transparent, which is
    // what the corner check relies on.
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Three pixels from the top lies within the inset of 20, above the label, so the pixel shows
    // the fill and not a letter.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 3).rgb(), ArchivePalette::gold().rgb());
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

} // namespace
