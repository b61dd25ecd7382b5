/*
 * Loads photos made on the spot through PhotoThumbnail::load and checks what comes back: an
 * upright image whose longer side is at most 960 pixels, with JPEG bytes when it is opaque, or
 * nothing when the file can't be shown. The tests write their files into the fixture's temporary
 * folder and pass the path. The HEIC part is built only with QUILLARY_HAVE_HEIF.
 */
#include "core/PhotoThumbnail.h"

#include "PhotoFixtures.h"

#include <QImageReader>

#include <QTemporaryDir>
#include <cstring>

#include <gtest/gtest.h>

#include <sys/stat.h>

#ifdef QUILLARY_HAVE_HEIF
#include <libheif/heif.h>
#endif

namespace {

class PhotoThumbnailTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(PhotoThumbnailTest, LongerSideFitsWithoutEverEnlarging) {
    struct Case {
        QSize stored;
        QSize expected;
    };
    // The longer side sets the scale: 3000 × 4000 is reduced by 960 / 4000 = 0.24 to 720 × 960,
    // and 1920 × 10 is halved to 960 × 5. At 960 or less the size stays.
    const Case cases[] = {
        {{3000, 4000}, {720, 960}}, // portrait
        {{4000, 3000}, {960, 720}}, // landscape
        {{960, 500}, {960, 500}},   // exactly the limit
        {{1920, 10}, {960, 5}},     // a thin strip
        {{100, 100}, {100, 100}},   // tiny: never enlarged
    };
    for (const Case& c : cases) {
        const QString file =
            fixtures::saveJpeg(path(QStringLiteral("p.jpg")), c.stored.width(), c.stored.height());
        const auto thumbnail = PhotoThumbnail::load(file);
        ASSERT_TRUE(thumbnail) << c.stored.width() << "x" << c.stored.height();
        EXPECT_EQ(thumbnail->image.size(), c.expected) << c.stored.width() << "x" << c.stored.height();
        // Opaque photos travel as JPEG of the thumbnail, not of the original.
        EXPECT_EQ(thumbnail->image.format(), QImage::Format_RGB32);
        ASSERT_FALSE(thumbnail->jpeg.isEmpty());
        EXPECT_EQ(QImage::fromData(thumbnail->jpeg, "JPEG").size(), c.expected);
    }
}

TEST_F(PhotoThumbnailTest, ExifOrientationTurnsThePhotoUpright) {
    // Stored 400 × 200, red left; orientation 6 means "rotate 90° clockwise to show".
    const QByteArray jpeg = fixtures::encode(fixtures::twoTone(400, 200, Qt::red, Qt::blue), "jpeg");
    const QString file =
        fixtures::save(path(QStringLiteral("rotated.jpg")), fixtures::withExifOrientation(jpeg, 6));
    const auto thumbnail = PhotoThumbnail::load(file);
    ASSERT_TRUE(thumbnail);
    ASSERT_EQ(thumbnail->image.size(), QSize(200, 400));
    // The left (red) half is now on top.
    EXPECT_GT(qRed(thumbnail->image.pixel(100, 20)), 200);
    // Both samples are 180 rows from the edge between the colours, and 200 instead of 255 leaves
    // room for JPEG loss.
    EXPECT_GT(qBlue(thumbnail->image.pixel(100, 380)), 200);

    // A large rotated photo is reduced and turned: 4000 × 3000 stored shows as 720 × 960.
    const QByteArray large = fixtures::encode(fixtures::twoTone(4000, 3000), "jpeg", 50);
    const QString largeFile =
        fixtures::save(path(QStringLiteral("large.jpg")), fixtures::withExifOrientation(large, 8));
    const auto reduced = PhotoThumbnail::load(largeFile);
    ASSERT_TRUE(reduced);
    // Orientation 8 is a quarter turn too, so the sides swap: 4000 × 3000 at scale 0.24 is 960 ×
    // 720, shown as 720 × 960.
    EXPECT_EQ(reduced->image.size(), QSize(720, 960));
}

TEST_F(PhotoThumbnailTest, TransparencyStaysLosslessOpaqueAlphaGoesJpeg) {
    QImage transparent(300, 200, QImage::Format_ARGB32);
    transparent.fill(QColor(0, 128, 0, 100));
    const auto clear = PhotoThumbnail::load(
        fixtures::save(path(QStringLiteral("t.png")), fixtures::encode(transparent, "png")));
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(clear->jpeg.isEmpty());

    // The same pixel format as above, but with alpha 255 throughout: the pixels decide, not
    // whether the format has an alpha channel.
    QImage opaque(300, 200, QImage::Format_ARGB32);
    opaque.fill(QColor(0, 128, 0, 255));
    const auto solid =
        PhotoThumbnail::load(fixtures::save(path(QStringLiteral("o.png")), fixtures::encode(opaque, "png")));
    ASSERT_TRUE(solid);
    EXPECT_EQ(solid->image.format(), QImage::Format_RGB32);
    EXPECT_FALSE(solid->jpeg.isEmpty());
}

#ifdef QUILLARY_HAVE_HEIF
// A HEIC photo (as phones send them) written with libheif's own encoder.
bool writeHeic(const QImage& source, const QString& path) {
    // RGB888 keeps three bytes per pixel in the order that heif_chroma_interleaved_RGB wants, so
    // rows can be copied as they are.
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_image* image = nullptr;
    if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image)
            .code)
        return false;
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Copied row by row because the two sides may pad their rows differently: QImage aligns each
    // to 4 bytes, libheif reports its own stride.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + y * stride, rgb.constScanLine(y), std::size_t(rgb.width()) * 3);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    // A libheif without an HEVC encoder is no test failure: ok becomes false, and the encoder,
    // which was never obtained, isn't released.
    bool ok =
        heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok;
    if (ok) {
        heif_encoder_set_lossy_quality(encoder, 80);
        ok = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok &&
             heif_context_write_to_file(context, QFile::encodeName(path).constData()).code == heif_error_Ok;
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    heif_image_release(image);
    return ok;
}

TEST_F(PhotoThumbnailTest, HeicPhotosAreReadThroughLibheif) {
    const QString file = path(QStringLiteral("IMG_0001.HEIC"));
    if (!writeHeic(fixtures::twoTone(1200, 600), file))
        GTEST_SKIP() << "no HEVC encoder to make the fixture";
    const auto thumbnail = PhotoThumbnail::load(file);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->image.size(), QSize(960, 480));
    // The colours meet at column 480 of the 960, so 100 and 860 are well inside either half. The
    // limit of 180 allows for lossy coding.
    EXPECT_GT(qRed(thumbnail->image.pixel(100, 240)), 180);
    EXPECT_GT(qBlue(thumbnail->image.pixel(860, 240)), 180);
    EXPECT_FALSE(thumbnail->jpeg.isEmpty());
}
#endif

TEST_F(PhotoThumbnailTest, UnreadableFilesGiveNothing) {
    EXPECT_FALSE(PhotoThumbnail::load(path(QStringLiteral("missing.jpg"))));
    EXPECT_FALSE(
        PhotoThumbnail::load(fixtures::save(path(QStringLiteral("text.jpg")), "not a photo at all")));
    // A JPEG cut off after its header.
    const QByteArray jpeg = fixtures::encode(fixtures::twoTone(200, 100), "jpeg");
    // Forty bytes keep the start marker, so the file begins like a JPEG but has no picture data.
    EXPECT_FALSE(PhotoThumbnail::load(fixtures::save(path(QStringLiteral("cut.jpg")), jpeg.left(40))));
    EXPECT_FALSE(PhotoThumbnail::load(dir.path()));
}

// Neither decoder may be handed something that is no regular file: a folder hung libheif in the optimised
// build, and a FIFO without a writer blocks any reader.
TEST_F(PhotoThumbnailTest, FoldersFifosAndFakeHeicGiveNothingAtOnce) {
    QDir().mkpath(path(QStringLiteral("folder.heic")));
    EXPECT_FALSE(PhotoThumbnail::load(path(QStringLiteral("folder.heic"))));
    // If load opened this FIFO for reading it would wait for a writer, so a mistake shows as a
    // hanging test, not as a failed expectation.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo.heic"))).constData(), 0600), 0);
    EXPECT_FALSE(PhotoThumbnail::load(path(QStringLiteral("fifo.heic"))));
    // The link passes for a .jpg by name; what it leads to is what has to be checked.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("fifo.heic")), path(QStringLiteral("link.jpg"))));
    EXPECT_FALSE(PhotoThumbnail::load(path(QStringLiteral("link.jpg"))));
    // A HEIF file-type box followed by nothing that decodes.
    QByteArray fake("\0\0\0\x18"
                    "ftypheic\0\0\0\0mif1heic",
                    24);
    // The box states its own length as 0x18, the 24 bytes above, so the file starts like a HEIF
    // and turns into noise after it. The length is passed to the constructor because the bytes
    // hold zeros.
    fake += QByteArray(4096, '\xff');
    EXPECT_FALSE(PhotoThumbnail::load(fixtures::save(path(QStringLiteral("fake.heic")), fake)));
    EXPECT_FALSE(PhotoThumbnail::load(fixtures::save(path(QStringLiteral("empty.heic")), QByteArray())));
}

} // namespace
