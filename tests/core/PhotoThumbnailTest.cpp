#include "core/PhotoThumbnail.h"

#include "PhotoFixtures.h"

#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    EXPECT_GT(qBlue(thumbnail->image.pixel(100, 380)), 200);

    // A large rotated photo is reduced and turned: 4000 × 3000 stored shows as 720 × 960.
    const QByteArray large = fixtures::encode(fixtures::twoTone(4000, 3000), "jpeg", 50);
    const QString largeFile =
        fixtures::save(path(QStringLiteral("large.jpg")), fixtures::withExifOrientation(large, 8));
    const auto reduced = PhotoThumbnail::load(largeFile);
    ASSERT_TRUE(reduced);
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

    QImage opaque(300, 200, QImage::Format_ARGB32);
    opaque.fill(QColor(0, 128, 0, 255));
    const auto solid =
        PhotoThumbnail::load(fixtures::save(path(QStringLiteral("o.png")), fixtures::encode(opaque, "png")));
    ASSERT_TRUE(solid);
    EXPECT_EQ(solid->image.format(), QImage::Format_RGB32);
    EXPECT_FALSE(solid->jpeg.isEmpty());
}

TEST_F(PhotoThumbnailTest, UnreadableFilesGiveNothing) {
    EXPECT_FALSE(PhotoThumbnail::load(path(QStringLiteral("missing.jpg"))));
    EXPECT_FALSE(
        PhotoThumbnail::load(fixtures::save(path(QStringLiteral("text.jpg")), "not a photo at all")));
    // A JPEG cut off after its header.
    const QByteArray jpeg = fixtures::encode(fixtures::twoTone(200, 100), "jpeg");
    EXPECT_FALSE(PhotoThumbnail::load(fixtures::save(path(QStringLiteral("cut.jpg")), jpeg.left(40))));
    EXPECT_FALSE(PhotoThumbnail::load(dir.path()));
}

} // namespace
