// A window is brought within its screen's work area, frame included: its size capped, a minimum that does not
// fit giving way (and coming back once it fits), and, once it has a place, moved inside with its title bar
// first.
#include "kit/controls/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

std::string rectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

QRect workArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// A window holding one child whose minimum size is the window layout's.
struct LaidOutWindow {
    LaidOutWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }
    QWidget window;
    QWidget* content = new QWidget;
};

TEST(WindowPlacementTest, AWindowIsCappedToTheScreenAndOneWithAPlaceIsMovedInside) {
    const QRect area = workArea();
    struct Case {
        const char* what;
        QSize size;
        std::optional<QPoint> at; // none: the window manager places it
        bool keepsItsGeometry;
    };
    const Case cases[] = {
        {"fits where it is", {600, 400}, area.topLeft() + QPoint(50, 40), true},
        {"fits, without a place", {600, 400}, std::nullopt, true},
        {"taller than the screen, without a place", {600, area.height() + 300}, std::nullopt, false},
        {"larger than the screen both ways", area.size() * 2, area.topLeft() + QPoint(100, 100), false},
        {"below the screen's bottom", {600, 400}, QPoint(area.x() + 50, area.bottom() - 100), false},
        {"past the screen's right", {600, 400}, QPoint(area.right() - 100, area.y() + 50), false},
        {"above and left of the screen", {600, 400}, area.topLeft() - QPoint(300, 200), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.resize(c.size);
        if (c.at)
            window.setGeometry(QRect(*c.at, c.size));
        const QRect before = window.geometry();
        fitWithinScreen(&window);
        EXPECT_LE(window.width(), area.width());
        EXPECT_LE(window.height(), area.height());
        if (c.at) {
            EXPECT_TRUE(area.contains(window.geometry())) << rectText(window.geometry());
        } else {
            EXPECT_FALSE(window.testAttribute(Qt::WA_Moved)) << "the window manager still places it";
        }
        if (c.keepsItsGeometry) {
            EXPECT_EQ(window.geometry(), before);
        }

        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        fitWithinScreen(&window);
        EXPECT_TRUE(area.contains(window.frameGeometry())) << rectText(window.frameGeometry());
    }
}

// A minimum size larger than the screen gives way; once the window's own fits again (its contents shrank, as
// at a smaller interface size), the window's layout sets it again and keeps it in step.
TEST(WindowPlacementTest, AMinimumThatDoesNotFitGivesWayAndComesBackOnceItFits) {
    const QRect area = workArea();
    LaidOutWindow w;
    w.content->setMinimumSize(400, area.height() + 200);
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    fitWithinScreen(&w.window);
    EXPECT_LE(w.window.minimumHeight(), area.height());
    EXPECT_TRUE(area.contains(w.window.frameGeometry())) << rectText(w.window.frameGeometry());
    EXPECT_EQ(w.window.minimumWidth(), 400) << "the width, which fits, stays the window's own";

    w.content->setMinimumSize(300, 200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    fitWithinScreen(&w.window);
    EXPECT_EQ(w.window.minimumSize(), QSize(300, 200));
    // The layout's again: it follows the contents.
    w.content->setMinimumSize(350, 260);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(w.window.minimumSize(), QSize(350, 260));
}

// While kept, a window opens within the screen however large it asks to be, and one that grows by itself (its
// contents, a new interface size) is brought back within; after the keeper goes, nothing is kept.
TEST(WindowPlacementTest, KeptWindowsOpenWithinTheScreenAndStayWithinAsTheyGrow) {
    const QRect area = workArea();
    auto owner = std::make_unique<QObject>();
    keepWindowsWithinScreen(owner.get());

    QDialog large;
    large.resize(area.width() + 400, area.height() + 400);
    large.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&large));
    QTest::qWait(50);
    EXPECT_TRUE(area.contains(large.frameGeometry())) << rectText(large.frameGeometry());

    LaidOutWindow growing;
    growing.content->setMinimumSize(300, 200);
    growing.window.setGeometry(QRect(area.topLeft() + QPoint(40, area.height() - 300), QSize(300, 200)));
    growing.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&growing.window));
    growing.content->setMinimumSize(500, 600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return growing.window.height() >= 600; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(growing.window.frameGeometry()); }))
        << rectText(growing.window.frameGeometry());

    owner.reset();
    QWidget unkept;
    unkept.setGeometry(QRect(area.topLeft() + QPoint(10, 10), area.size() + QSize(100, 100)));
    unkept.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&unkept));
    EXPECT_FALSE(area.contains(unkept.frameGeometry()));
}

} // namespace
