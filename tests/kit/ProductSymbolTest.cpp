#include "kit/controls/ProductSymbol.h"

#include <QLinearGradient>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The colours the drawing holds, as opaque RGB values of its fully opaque pixels.
QSet<QRgb> opaqueColours(const QImage& image) {
    QSet<QRgb> out;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) == 255)
                out.insert(argb.pixel(x, y) | 0xff000000u);
    return out;
}

} // namespace

// Drawings are kept once made; each name, size and colour still gets its own.
TEST(ProductSymbolTest, EachNameSizeAndColourKeepsItsOwnDrawing) {
    const QString plus = QStringLiteral("plus");
    const QString folder = QStringLiteral("folder.fill");
    struct Case {
        QString name;
        QSize size;
        QColor colour;
    };
    const Case cases[] = {
        {plus, {16, 16}, Qt::red}, {plus, {16, 16}, Qt::blue},  {plus, {32, 32}, Qt::red},
        {plus, {16, 16}, Qt::red}, {folder, {16, 16}, Qt::red}, {plus, {16, 16}, QColor(255, 0, 0, 254)},
    };
    QList<QImage> made;
    for (const Case& c : cases) {
        const QImage image = productSymbol::image(c.name, c.size, c.colour);
        EXPECT_EQ(image.size(), c.size) << c.name.toStdString();
        const QSet<QRgb> colours = opaqueColours(image);
        if (c.colour.alpha() == 255)
            EXPECT_EQ(colours, QSet<QRgb>{c.colour.rgb()}) << c.name.toStdString();
        else
            EXPECT_TRUE(colours.isEmpty()) << "a translucent fill leaves no opaque pixel";
        made.append(image);
    }
    EXPECT_EQ(made[0], made[3]) << "the same request draws the same";
    EXPECT_NE(made[0], made[4]) << "another name draws another shape";

    // A gradient fill follows the brush, not a drawing kept for another fill.
    QLinearGradient gradient(0, 0, 16, 0);
    gradient.setColorAt(0, Qt::red);
    gradient.setColorAt(1, Qt::blue);
    EXPECT_GT(opaqueColours(productSymbol::image(folder, {16, 16}, gradient)).size(), 4);
}
