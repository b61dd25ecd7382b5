/*
 * Checks a window-modal alert by showing real windows and reading back its geometry, text, colours
 * and dialog result. The first test runs each pairing of two colour schemes and two interface
 * factors: the palette is set for the whole application before any window is built, and the factor
 * is set on the parent, so the alert has to take it from there. The second opens a new alert for
 * each way of closing it and reads the outcome from the finished signal. Both wait for exposure
 * before they measure or send input.
 */
#include "kit/controls/ProductAlert.h"

#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/appearance/ThemeManager.h"
#include "kit/look/ArchiveButtonStyle.h"
#include "kit/look/ArchivePalette.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString title = QStringLiteral("TXT 파일을 열 수 없어요");
const QString message =
    QStringLiteral("대화 기록의 일부를 읽을 수 없어요. 카카오톡에서 TXT 파일을 다시 내보내 주세요.");

// A column 260 wide at 100 %: the icon, the bold title and the wrapped message centred, the one button across
// the column; on the palette's canvas in light and dark, at the window's interface size.
TEST(ProductAlertTest, LaysOutItsColumnAtTheWindowsSizeInBothSchemes) {
    // The palette belongs to the whole process, so it is kept here and put back after the loops
    // for tests that run later.
    const QPalette before = QApplication::palette();
    // At 256 pixels the source is larger than the tallest icon expected below, qRound(64 * 1.3) =
    // 83.
    QApplication::setWindowIcon(QIcon(QPixmap(256, 256)));
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (const double factor : {1.0, 1.3}) {
            SCOPED_TRACE(::testing::Message()
                         << (scheme == ColorScheme::dark ? "dark " : "light ") << factor);
            QApplication::setPalette(scheme == ColorScheme::dark ? ThemeManager::darkPalette()
                                                                 : ThemeManager::lightPalette());
            QWidget window;
            setInterfaceScale(&window, factor);
            window.show();
            ProductAlert alert(title, QStringLiteral("확인"), &window);
            alert.setMessage(message);
            alert.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&alert));

            EXPECT_EQ(alert.windowModality(), Qt::WindowModal);
            // At 1.3 the alert is 338 wide and each side margin rounds from 20.8 to 21, leaving
            // 296 for the button; at 1.0 it is 260 - 32 = 228.
            EXPECT_EQ(alert.width(), qRound(260 * factor));
            EXPECT_EQ(alert.button()->width(), alert.width() - 2 * qRound(16 * factor));
            EXPECT_EQ(alert.button()->text(), QStringLiteral("확인"));
            EXPECT_EQ(alert.button()->kind(), ArchiveButtonStyle::Kind::primary);
            auto* icon = alert.findChild<QLabel*>(QStringLiteral("alert-icon"));
            ASSERT_NE(icon, nullptr);
            EXPECT_TRUE(icon->isVisible());
            EXPECT_EQ(icon->pixmap().height(), qRound(64 * factor));
            auto* heading = alert.findChild<QLabel*>(QStringLiteral("alert-title"));
            auto* body = alert.findChild<QLabel*>(QStringLiteral("alert-message"));
            ASSERT_NE(heading, nullptr);
            ASSERT_NE(body, nullptr);
            EXPECT_EQ(heading->text(), title);
            EXPECT_EQ(heading->font().weight(), QFont::Bold);
            EXPECT_EQ(body->text(), message);
            for (QLabel* label : {heading, body})
                EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
            // The message wraps onto a few lines and is shown whole, the button below it.
            const int line = body->fontMetrics().lineSpacing();
            // The bounds are loose because line breaks depend on the installed font: two to four
            // lines, plus scaled slack.
            EXPECT_GE(body->height(), 2 * line);
            EXPECT_LE(body->height(), 4 * line + qRound(20 * factor));
            EXPECT_GE(body->height(), body->heightForWidth(body->width()));
            EXPECT_GT(alert.button()->y(), body->y() + body->height() - 1);
            EXPECT_LE(alert.button()->geometry().bottom(), alert.height());

            const QImage shot = alert.grab().toImage();
            const ArchivePalette palette(scheme);
            // Two pixels in from the left edge is inside the side margin, so only the background
            // can be there.
            EXPECT_EQ(shot.pixelColor(2, shot.height() / 2).rgb(), palette.canvas.rgb());
            EXPECT_EQ(heading->palette().color(QPalette::WindowText), palette.ink);
        }
    }
    QApplication::setPalette(before);
}

TEST(ProductAlertTest, TheButtonReturnAndEscapeCloseItAsACancel) {
    QWidget window;
    window.show();
    for (const auto& close : std::initializer_list<std::function<void(ProductAlert&)>>{
             [](ProductAlert& alert) { alert.button()->click(); },
             [](ProductAlert& alert) { QTest::keyClick(&alert, Qt::Key_Return); },
             [](ProductAlert& alert) { QTest::keyClick(&alert, Qt::Key_Escape); }}) {
        ProductAlert alert(title, QStringLiteral("확인"), &window);
        alert.setMessage(message);
        // The spy is attached before the alert opens, so no emission can be missed.
        QSignalSpy finished(&alert, &QDialog::finished);
        alert.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&alert));
        close(alert);
        // Stops here on a wrong count, since first() on an empty spy is invalid.
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.first().first().toInt(), QDialog::Rejected);
        EXPECT_FALSE(alert.isVisible());
    }
}

} // namespace
