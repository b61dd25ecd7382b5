#include "kit/controls/OutsideText.h"

#include "HostileNames.h"

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A bait image in a temporary working folder, watched for openings.
class OutsideTextTest : public ::testing::Test {
protected:
    OutsideTextTest() {
        previous = QDir::currentPath();
        bait = dir.filePath(hostile::baitName);
        baited = hostile::writeBait(bait);
        QDir::setCurrent(dir.path());
        watch = std::make_unique<hostile::OpenWatch>(bait);
    }
    ~OutsideTextTest() override { QDir::setCurrent(previous); }

    QTemporaryDir dir;
    QString previous;
    QString bait;
    bool baited = false;
    std::unique_ptr<hostile::OpenWatch> watch;
};

// The probe itself: Qt left to itself reads the names as markup and opens the image, in a tooltip and in a
// label of automatic format alike.
TEST_F(OutsideTextTest, LeftToQtTheImageOfANameIsLoaded) {
    ASSERT_TRUE(baited);
    ASSERT_TRUE(watch->valid());
    for (const hostile::Name& name : hostile::names(bait)) {
        if (!QString(name.what).startsWith(QStringLiteral("image")))
            continue;
        SCOPED_TRACE(name.what);
        watch->opened();
        QWidget widget;
        widget.resize(200, 40);
        widget.setToolTip(name.text);
        widget.show();
        ASSERT_TRUE(hostile::toolTipAt(&widget));
        EXPECT_TRUE(watch->opened());
        QLabel label(name.text);
        label.adjustSize();
        EXPECT_TRUE(watch->opened());
    }
}

TEST_F(OutsideTextTest, EverySurfaceShowsTheNameAsWrittenAndLoadsNothing) {
    ASSERT_TRUE(watch->valid());
    for (const hostile::Name& name : hostile::names(bait)) {
        SCOPED_TRACE(name.what);
        const QString& text = name.text;
        watch->opened();

        // As rich text, it reads back as written.
        EXPECT_TRUE(Qt::mightBeRichText(outsideText::richText(text)));
        EXPECT_EQ(hostile::asShown(outsideText::richText(text)), text);

        // A widget's tooltip: kept as given, shown as written, also to assistive technology.
        QWidget widget;
        widget.resize(200, 40);
        outsideText::setToolTip(&widget, text);
        outsideText::setToolTip(&widget, text); // set twice: one filter, one tooltip
        widget.show();
        EXPECT_EQ(widget.toolTip(), text);
        const std::optional<QString> tip = hostile::toolTipAt(&widget);
        EXPECT_FALSE(watch->opened()) << "tooltip";
        ASSERT_TRUE(tip);
        EXPECT_EQ(hostile::asShown(*tip), text);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Description), text);

        // A menu item: drawn as written and named so, with no mnemonic taken from the name.
        QMenu menu;
        QAction* action = menu.addAction(outsideText::actionText(text));
        menu.adjustSize();
        EXPECT_TRUE(hostile::paints(hostile::paintedText(&menu), text))
            << hostile::paintedText(&menu).toStdString();
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&menu)->child(0)->text(QAccessible::Name), text);
        EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty());

        // A window's title.
        QWidget window;
        window.setWindowTitle(outsideText::windowTitle(text));
        window.show();
        ASSERT_TRUE(window.windowHandle());
        EXPECT_EQ(window.windowHandle()->title(), text);

        EXPECT_FALSE(watch->opened()) << "menu or title";
    }
}

} // namespace
