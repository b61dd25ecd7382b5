#include "core/PhotoThumbnail.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSemaphore>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef QUILLARY_HAVE_HEIF
#include <libheif/heif.h>
#endif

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

QImage fitted(QImage image) {
    if (std::max(image.width(), image.height()) > PhotoThumbnail::maxPixelSize)
        return image.scaled(PhotoThumbnail::maxPixelSize, PhotoThumbnail::maxPixelSize, Qt::KeepAspectRatio,
                            Qt::SmoothTransformation);
    return image;
}

#ifdef QUILLARY_HAVE_HEIF
// Larger HEIC files are no phone photo; reading one whole would only cost memory.
constexpr qint64 maxHeifBytes = qint64(256) << 20;

// HEIC/HEIF photos (Qt has no plugin for them): libheif decodes the primary image with its rotation and
// mirroring applied. It gets only files whose header it recognises, read into memory first: given a folder
// or anything else by name it could hang. It cannot decode at reduced size, so at most two run at once to
// bound the memory.
QImage readHeif(QFile& file) {
    if (!file.seek(0))
        return {};
    const QByteArray header = file.read(32);
    if (heif_check_filetype(reinterpret_cast<const uint8_t*>(header.constData()), int(header.size())) !=
        heif_filetype_yes_supported)
        return {};
    const qint64 size = file.size();
    if (size <= 0 || size > maxHeifBytes || !file.seek(0))
        return {};
    static QSemaphore decoding(2);
    decoding.acquire();
    const QSemaphoreReleaser release(decoding);
    const QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        return {};
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), &heif_context_free);
    if (!context || heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                               std::size_t(bytes.size()), nullptr)
                            .code != heif_error_Ok)
        return {};
    heif_image_handle* handleRaw = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handleRaw).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(handleRaw,
                                                                                  &heif_image_handle_release);
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    heif_image* imageRaw = nullptr;
    if (heif_decode_image(handle.get(), &imageRaw, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
            .code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, void (*)(const heif_image*)> image(imageRaw, &heif_image_release);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0)
        return {};
    const QImage view(pixels, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    QImage out = fitted(view);
    if (out.constBits() == view.constBits())
        out = view.copy(); // the pixels go with the heif image
    return out;
}
#endif

} // namespace

std::optional<PhotoThumbnail> PhotoThumbnail::load(const QString& path) {
    // Only regular files (links followed): a folder, a FIFO or a device gives no thumbnail, at once.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }

    QImageReader reader(&file, QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAutoTransform(true);
    reader.setAutoDetectImageFormat(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > maxPixelSize)
        reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo({1, 1}));
    QImage image = reader.read();
#ifdef QUILLARY_HAVE_HEIF
    if (image.isNull())
        image = readHeif(file);
#endif
    if (image.isNull())
        return std::nullopt;
    image = fitted(std::move(image));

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
