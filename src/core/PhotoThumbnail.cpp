#include "core/PhotoThumbnail.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace {

// Good enough at the ~4 pixels per point the PDF shows a thumbnail with, and about 100 KB a photo.
constexpr int jpegQuality = 82;

// Many opaque photos and screenshots carry an alpha channel they never use.
bool hasTransparency(const QImage& image) {
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return true;
    }
    return false;
}

} // namespace

std::optional<PhotoThumbnail> PhotoThumbnail::load(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setAutoDetectImageFormat(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > maxPixelSize)
        reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo({1, 1}));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    PhotoThumbnail thumbnail;
    if (hasTransparency(image)) {
        thumbnail.image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return thumbnail;
    }
    thumbnail.image = image.convertToFormat(QImage::Format_RGB32);
    QBuffer buffer(&thumbnail.jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(thumbnail.image))
        thumbnail.jpeg.clear();
    return thumbnail;
}
