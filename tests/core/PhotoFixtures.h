#pragma once

// Photos made by the tests themselves: plain JPEGs and PNGs of a given size, and JPEGs that carry an
// EXIF orientation.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QString>

namespace fixtures {

// An image of `width` × `height` whose left half is `left` and right half `right`, so orientation shows.
inline QImage twoTone(int width, int height, QColor left = Qt::red, QColor right = Qt::blue,
                      QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(right);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, left);
    return image;
}

inline QByteArray encode(const QImage& image, const char* format, int quality = 90) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// The JPEG with an EXIF APP1 segment right after its start marker that sets `orientation` (1–8).
inline QByteArray withExifOrientation(const QByteArray& jpeg, quint16 orientation) {
    QByteArray tiff;
    tiff += QByteArray("II*\0", 4);                            // little-endian TIFF header
    tiff += QByteArray("\x08\x00\x00\x00", 4);                 // first IFD at offset 8
    tiff += QByteArray("\x01\x00", 2);                         // one entry
    tiff += QByteArray("\x12\x01\x03\x00\x01\x00\x00\x00", 8); // Orientation, SHORT, count 1
    tiff += char(orientation & 0xff);
    tiff += char(orientation >> 8);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

inline QString save(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

inline QString saveJpeg(const QString& path, int width, int height, QColor left = Qt::red,
                        QColor right = Qt::blue) {
    return save(path, encode(twoTone(width, height, left, right), "jpeg"));
}

} // namespace fixtures
