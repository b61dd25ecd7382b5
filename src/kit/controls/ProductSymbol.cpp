/*
 * Draws named one-colour symbols in any brush. A name is looked up in the table of SVG drawings
 * first and in the desktop's icon theme second; image() uses the result only as a mask and fills
 * it with the brush. paint() works out the pixel size for the target device and calls image(), and
 * SymbolEngine wraps paint() so that a QIcon renders at whatever size it is asked for. A name
 * found in neither place leaves the target untouched.
 */
#include "kit/controls/ProductSymbol.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initSymbolResources() {
    Q_INIT_RESOURCE(symbols);
}

namespace productSymbol {

// Each name here needs its drawing in the resources: "folder" is read from ":/symbols/folder.svg".
// A listed name no longer reaches the icon theme, even if its drawing is absent.
const QStringList& names() {
    static const QStringList list{QStringLiteral("arrow.clockwise"),
                                  QStringLiteral("arrow.down.circle"),
                                  QStringLiteral("arrow.down.circle.fill"),
                                  QStringLiteral("arrow.right"),
                                  QStringLiteral("arrow.up.right"),
                                  QStringLiteral("arrow.up.right.square"),
                                  QStringLiteral("bell.slash"),
                                  QStringLiteral("bubble.left"),
                                  QStringLiteral("bubble.left.fill"),
                                  QStringLiteral("checkmark.circle"),
                                  QStringLiteral("checkmark.circle.fill"),
                                  QStringLiteral("chevron.down"),
                                  QStringLiteral("chevron.left"),
                                  QStringLiteral("chevron.right"),
                                  QStringLiteral("circle"),
                                  QStringLiteral("circle.lefthalf.filled"),
                                  QStringLiteral("clock"),
                                  QStringLiteral("cup.and.saucer"),
                                  QStringLiteral("doc.richtext"),
                                  QStringLiteral("doc.richtext.fill"),
                                  QStringLiteral("exclamationmark.circle"),
                                  QStringLiteral("exclamationmark.triangle.fill"),
                                  QStringLiteral("folder"),
                                  QStringLiteral("folder.fill"),
                                  QStringLiteral("gearshape"),
                                  QStringLiteral("gearshape.fill"),
                                  QStringLiteral("info.circle.fill"),
                                  QStringLiteral("list.bullet"),
                                  QStringLiteral("lock.shield"),
                                  QStringLiteral("lock.shield.fill"),
                                  QStringLiteral("magnifyingglass"),
                                  QStringLiteral("minus.circle"),
                                  QStringLiteral("person.crop.circle.fill"),
                                  QStringLiteral("plus"),
                                  QStringLiteral("square.grid.2x2"),
                                  QStringLiteral("text.bubble.fill"),
                                  QStringLiteral("textformat.size"),
                                  QStringLiteral("tray.2.fill"),
                                  QStringLiteral("tray.full"),
                                  QStringLiteral("xmark.circle.fill")};
    return list;
}

namespace {

// The one table from symbol names to drawings. Each drawing is a 24 × 24 one-colour shape.
const QHash<QString, QString>& table() {
    static const QHash<QString, QString> map = [] {
        // Comes before any path is handed out, as the drawings are read from these resources. The
        // static map makes it run once.
        initSymbolResources();
        QHash<QString, QString> m;
        for (const QString& name : names())
            m.insert(name, QStringLiteral(":/symbols/%1.svg").arg(name));
        return m;
    }();
    return map;
}

// Desktop icon names for symbols without a drawing of their own.
QString themeName(const QString& name) {
    static const QHash<QString, QString> fallback{
        {QStringLiteral("xmark"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("plus"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("trash"), QStringLiteral("user-trash-symbolic")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("system-search-symbolic")},
    };
    // A name that is not listed serves as the theme name itself; "trash" becomes
    // "user-trash-symbolic".
    return fallback.value(name, name);
}

QImage themeImage(const QString& name, QSize pixelSize) {
    const QIcon icon = QIcon::fromTheme(themeName(name));
    if (icon.isNull())
        return {};
    return icon.pixmap(pixelSize).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Keeps the colour it was made with, so an icon does not follow the palette; its user has to make
// a new one, as SymbolButton does.
class SymbolEngine : public QIconEngine {
public:
    SymbolEngine(QString name, QColor color) : name(std::move(name)), color(std::move(color)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor fill = color;
        if (mode == QIcon::Disabled)
            fill.setAlphaF(fill.alphaF() * 0.4f);
        productSymbol::paint(*painter, rect, name, fill);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        // The painter has to let go of the image before it is converted.
        p.end();
        return QPixmap::fromImage(img);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // Renders the real pixels and then labels them: 16 × 16 at scale 2 gives 32 × 32 pixels
        // that still count as 16 × 16.
        QPixmap pm = pixmap(size * scale, mode, state);
        pm.setDevicePixelRatio(scale);
        return pm;
    }
    QIconEngine* clone() const override { return new SymbolEngine(name, color); }

private:
    QString name;
    QColor color;
};

} // namespace

// Covers the drawings only: "trash" is not known here, yet image() may still find it in the icon
// theme.
bool isKnown(const QString& name) {
    return table().contains(name);
}

QImage image(const QString& name, QSize pixelSize, const QBrush& fill) {
    QImage shape(pixelSize, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    const auto path = table().constFind(name);
    if (path != table().constEnd()) {
        QSvgRenderer renderer(*path);
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(pixelSize)));
    } else {
        const QImage themed = themeImage(name, pixelSize);
        // With no drawing and no theme icon the result is a fully transparent image, not a null
        // one.
        if (themed.isNull())
            return shape;
        QPainter p(&shape);
        p.drawImage(QRect(QPoint(0, 0), pixelSize), themed);
    }
    QPainter p(&shape);
    // SourceIn keeps the alpha drawn so far and replaces the colour, so the source's own colours
    // do not matter. A half-covered edge pixel gets the fill at half strength, which keeps the
    // edges smooth.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(shape.rect(), fill);
    return shape;
}

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QBrush& fill) {
    const double side = std::min(rect.width(), rect.height());
    // An empty rectangle would otherwise lead to a division by zero below.
    if (side <= 0)
        return;
    // The largest centred square: in a 40 × 20 rectangle it is 20 wide and starts 10 from the
    // left.
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up so that the image is not short of detail: a side of 15.6 at ratio 1.5 needs 23.4
    // pixels and gets 24.
    const int pixels = std::max(1, static_cast<int>(std::ceil(side * ratio)));
    // A gradient brush is given in the rectangle's coordinates; move it onto the image's.
    QBrush brush = fill;
    QTransform toImage;
    // QTransform applies the later call first, so a point is moved to the square's origin and then
    // scaled. With a square at (10, 0), side 20 and 40 pixels, the centre (20, 10) becomes (10,
    // 10) and then (20, 20), the image's centre.
    toImage.scale(pixels / side, pixels / side);
    toImage.translate(-square.x(), -square.y());
    brush.setTransform(brush.transform() * toImage);
    const QImage img = image(name, QSize(pixels, pixels), brush);
    painter.save();
    // The rounded-up image is shrunk slightly into the square, so it needs smoothing; save() and
    // restore() keep the hint from leaking to the caller.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(square, img);
    painter.restore();
}

QIcon icon(const QString& name, const QColor& color) {
    // The QIcon takes ownership of the engine.
    return QIcon(new SymbolEngine(name, color));
}

} // namespace productSymbol
