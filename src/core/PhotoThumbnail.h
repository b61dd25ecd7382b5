#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// A photo reduced for the chat PDF: turned upright by its EXIF orientation, the longer side at most
// `maxPixelSize` pixels, never enlarged. Large JPEGs are decoded at reduced size, so a 12-megapixel
// photo never sits in memory at full size.
struct PhotoThumbnail {
    static constexpr int maxPixelSize = 960;

    // Premultiplied ARGB32 when the image has transparency, RGB32 otherwise (cairo's pixel layouts).
    QImage image;
    // The image re-encoded as JPEG for embedding; empty when it keeps transparency (embedded losslessly).
    QByteArray jpeg;

    // Nothing when the file cannot be read as an image.
    static std::optional<PhotoThumbnail> load(const QString& path);
};
