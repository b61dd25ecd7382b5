#include "kit/controls/OutsideText.h"

#include "HostileNames.h"

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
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

// The tooltip window on show, if any.
QWidget* shownToolTip() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return widget;
    return nullptr;
}

struct ShownTip {
    QString text; // as the tooltip shows it
    QRect geometry;
};

// Shows `text` as a tooltip over `widget` the two ways the helpers offer: as the widget's own tooltip and
// as an item's tooltip, shown directly.
std::vector<ShownTip> showTips(QWidget* widget, const QString& text) {
    std::vector<ShownTip> tips;
    const auto take = [&tips] {
        if (QWidget* tip = shownToolTip())
            tips.push_back({hostile::asShown(QToolTip::text()), tip->geometry()});
        else
            tips.push_back({QStringLiteral("<no tooltip>"), {}});
        QToolTip::hideText();
    };
    QToolTip::hideText();
    outsideText::setToolTip(widget, text);
    const QPoint at = widget->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    take();
    outsideText::showToolTip(widget->mapToGlobal(at), text, widget);
    take();
    return tips;
}

// A path in a tooltip is not wrapped into a narrow box broken at its slashes: it stays on one line as long
// as it fits the screen, and no tooltip grows wider than the screen.
TEST(OutsideTextToolTipTest, APathStaysOnOneLineAndNoTooltipOutgrowsTheScreen) {
    QWidget widget;
    widget.resize(200, 40);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const QRect screen = widget.screen()->availableGeometry();
    const QFontMetrics metrics(QToolTip::font());

    // A path wider than the box Qt would wrap it in, yet narrower than the screen.
    QString path = QStringLiteral("/home/kim/Documents/Quillary");
    for (const QString& folder :
         {QStringLiteral("가족 여행"), QStringLiteral("2024/첨부"), QStringLiteral("파일"),
          QStringLiteral("제주"), QStringLiteral("사진/원본"), QStringLiteral("보관함")})
        if (metrics.horizontalAdvance(path + QLatin1Char('/') + folder) < screen.width() * 3 / 4)
            path += QLatin1Char('/') + folder;
    ASSERT_GT(metrics.horizontalAdvance(path), 40 * metrics.horizontalAdvance(QLatin1Char('x')));
    for (const ShownTip& tip : showTips(&widget, path)) {
        EXPECT_EQ(tip.text, path);
        EXPECT_LT(tip.geometry.height(), 2 * metrics.lineSpacing()) << tip.geometry.height();
        EXPECT_GE(tip.geometry.width(), metrics.horizontalAdvance(path));
    }

    // Lines too wide for the screen: a 120,000-character name, and a path of two lines whose second is one.
    const QString name = QStringLiteral("가") + QString(119998, QLatin1Char('n')) + QStringLiteral("끝");
    const QString twoLines = path + QStringLiteral("\n") + QString(3000, QChar(u'긴'));
    for (const QString& text : {name, twoLines}) {
        SCOPED_TRACE(text.size());
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const ShownTip& tip : showTips(&widget, text)) {
            EXPECT_LE(tip.geometry.width(), screen.width());
            const QStringList shown = tip.text.split(QLatin1Char('\n'));
            ASSERT_EQ(shown.size(), lines.size());
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (metrics.horizontalAdvance(lines[i]) < screen.width() * 3 / 4) {
                    EXPECT_EQ(shown[i], lines[i]);
                    continue;
                }
                // Cut in its middle: the start and the end of the line kept around an ellipsis.
                const qsizetype cut = shown[i].indexOf(QChar(0x2026));
                ASSERT_GT(cut, 0) << i;
                EXPECT_TRUE(lines[i].startsWith(shown[i].left(cut))) << i;
                EXPECT_TRUE(lines[i].endsWith(shown[i].mid(cut + 1))) << i;
                EXPECT_GT(shown[i].size(), 20) << i;
            }
        }
    }
    // The widget keeps the whole text for assistive technology.
    EXPECT_EQ(widget.toolTip(), twoLines);
}

} // namespace
