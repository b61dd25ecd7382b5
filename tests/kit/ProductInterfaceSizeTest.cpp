/*
 * Checks interface scaling from the stored percentage to the pixels on screen. A preference is
 * read as one of six sizes, the size gives a factor, and a window bound to the preference passes
 * that factor to its children, its fonts and its registered callbacks. Most checks compare a size
 * measured at 100 % with the same thing after the preference or factor changes, with tolerance
 * where fonts and styles round. The layout arithmetic and the minimum window size are tested on
 * their own, without a preference.
 */
#include "kit/appearance/ProductInterfaceSize.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/appearance/ProductInterfaceSizeControl.h"
#include "kit/appearance/ThemeManager.h"
#include "platform/Preferences.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

const QString key = QStringLiteral("productInterfaceSizePercent");

// Installs the style before each test, ahead of any widget, because size hints and row heights
// come from it. As members, the folder precedes the preferences that take their path from it.
struct InterfaceSizeTest : ::testing::Test {
    void SetUp() override { ThemeManager::installStyle(); }
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
};

} // namespace

TEST_F(InterfaceSizeTest, StoredValuesOutsideTheSixReadAsStandard) {
    EXPECT_EQ(ProductInterfaceSize::preferenceKey, key);
    EXPECT_EQ(ProductInterfaceSize::current(prefs), ProductInterfaceSize::standard);
    // 95 lies between two sizes and reads as 100, not as its nearest neighbour, and 140 is not
    // clamped to 130. Text is accepted when it holds one of the six numbers.
    const std::vector<std::pair<QVariant, int>> cases{
        {0, 100},   {95, 100},  {140, 100}, {-80, 100}, {QStringLiteral("abc"), 100}, {80, 80}, {90, 90},
        {100, 100}, {110, 110}, {120, 120}, {130, 130}, {QStringLiteral("120"), 120}};
    for (const auto& [stored, percent] : cases) {
        prefs.setValue(key, stored);
        EXPECT_EQ(ProductInterfaceSize::current(prefs).rawValue(), percent)
            << stored.toString().toStdString();
    }
    int position = 0;
    for (ProductInterfaceSize::Case size : ProductInterfaceSize::allCases) {
        // The position climbs with the loop, so this pins both values and order: 80 at position 0,
        // 100 at 2, 130 at 5.
        EXPECT_EQ(ProductInterfaceSize(size).rawValue(), 80 + 10 * position++);
        EXPECT_DOUBLE_EQ(ProductInterfaceSize(size).factor(), ProductInterfaceSize(size).rawValue() / 100.0);
    }
}

// The child works in unscaled units: a proposal is divided by the factor on the way in and the
// child's answer is multiplied by it on the way out. At 0.8, 800 x 400 is offered as 1000 x 500,
// and the reply of 1000 x 500 comes back as 800 x 400.
TEST(InterfaceScaleLayoutTest, ScalesProposalsAndSizes) {
    const InterfaceScaleLayout layout{0.8};
    ProposedSize offered;
    // Records what it was offered and answers with a fixed size, so the two conversions can be
    // checked separately.
    const InterfaceScaleLayout::Subview child = [&](const ProposedSize& proposal) {
        offered = proposal;
        return QSizeF(1000, 500);
    };
    const QSizeF size = layout.sizeThatFits({800, 400}, {child});
    EXPECT_DOUBLE_EQ(*offered.width, 1000);
    EXPECT_DOUBLE_EQ(*offered.height, 500);
    EXPECT_DOUBLE_EQ(size.width(), 800);
    EXPECT_DOUBLE_EQ(size.height(), 400);

    // An open dimension stays open.
    layout.sizeThatFits({std::nullopt, 400}, {child});
    EXPECT_FALSE(offered.width);
    EXPECT_DOUBLE_EQ(*offered.height, 500);

    // At 130 % a child given 1300 points lays out in 1000.
    const auto placed = InterfaceScaleLayout{1.3}.placeSubviews(QRectF(10, 20, 1300, 650), 2);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->origin, QPointF(10, 20));
    EXPECT_DOUBLE_EQ(*placed->proposal.width, 1000);
    EXPECT_DOUBLE_EQ(*placed->proposal.height, 500);

    // With no child there is nothing to measure or place: the size is zero and no placement is
    // returned.
    EXPECT_EQ(layout.sizeThatFits({800, 400}, {}), QSizeF(0, 0));
    EXPECT_FALSE(layout.placeSubviews(QRectF(0, 0, 100, 100), 0));
}

TEST_F(InterfaceSizeTest, ControlStoresTheChoiceAndResets) {
    ProductInterfaceSizeControl control(ProductInterfaceSize::binding(prefs));
    EXPECT_EQ(control.objectName(), QString());
    EXPECT_TRUE(control.findChild<QWidget*>(QStringLiteral("interface-size")));
    QPushButton* reset = control.findChild<QPushButton*>(QStringLiteral("reset-interface-size"));
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->text(), QStringLiteral("기본 크기로 되돌리기"));
    bool caption = false;
    for (const QLabel* label : control.findChildren<QLabel*>())
        caption = caption || label->text() == QStringLiteral("글자와 버튼이 함께 바뀝니다.");
    EXPECT_TRUE(caption);
    // Nothing is stored yet, so the size is already standard and there is nothing to reset.
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_TRUE(control.segment(ProductInterfaceSize::standard)->isChecked());

    QStringList texts;
    for (ProductInterfaceSize::Case size : ProductInterfaceSize::allCases)
        texts << control.segment(size)->text();
    EXPECT_EQ(texts, (QStringList{"80%", "90%", "100%", "110%", "120%", "130%"}));

    // One click must update the preference, the reset button and the preview together. Passing
    // through 100 % also shows reset being disabled again midway.
    for (ProductInterfaceSize::Case size : ProductInterfaceSize::allCases) {
        control.segment(size)->click();
        EXPECT_EQ(prefs.value(key).toInt(), ProductInterfaceSize(size).rawValue());
        EXPECT_EQ(reset->isEnabled(), size != ProductInterfaceSize::standard);
        EXPECT_DOUBLE_EQ(control.preview()->factor(), ProductInterfaceSize(size).factor());
    }
    reset->click();
    // Reset writes 100; had the key been removed, toInt() would give 0.
    EXPECT_EQ(prefs.value(key).toInt(), 100);
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_TRUE(control.segment(ProductInterfaceSize::standard)->isChecked());

    // A change made elsewhere shows at once.
    prefs.setValue(key, 80);
    EXPECT_TRUE(control.segment(ProductInterfaceSize::smallest)->isChecked());

    // A choice reaches a scaled window at once.
    QWidget window;
    auto* child = new QLabel(QStringLiteral("채팅방"), &window);
    productInterfaceScale(&window, prefs);
    control.segment(ProductInterfaceSize::larger)->click();
    EXPECT_DOUBLE_EQ(interfaceScaleOf(child), 1.2);
    // 13 * 1.2 = 15.6, which rounds to 16 pixels.
    EXPECT_EQ(window.font().pixelSize(), qRound(13 * 1.2));
}

TEST_F(InterfaceSizeTest, ScaledWindowGrowsAsAWholeAndFollowsThePreference) {
    QWidget scaled;
    auto* column = new QVBoxLayout(&scaled);
    auto* button = new QPushButton(QStringLiteral("채팅 PDF 만들기 및 내보내기"), &scaled);
    auto* label = new QLabel(QStringLiteral("채팅방"), &scaled);
    column->addWidget(button);
    column->addWidget(label);
    int spacing = 0;
    // S() scales a length by the window's current factor, and the callback repeats that when the
    // factor changes: 10 becomes 13 at 130 % and 8 at 80 %.
    onInterfaceScale(&scaled, [&] { spacing = S(&scaled, 10); });

    QWidget plain;
    auto* plainButton = new QPushButton(QStringLiteral("채팅 PDF 만들기 및 내보내기"), &plain);

    productInterfaceScale(&scaled, prefs);
    scaled.show();
    plain.show();
    // Measured at 100 % once the window is shown; the later sizes are compared with these.
    const QSize natural = button->sizeHint();
    const int naturalFont = label->fontInfo().pixelSize();
    EXPECT_EQ(spacing, 10);
    const QSize plainNatural = plainButton->sizeHint();

    prefs.setValue(key, 130);
    EXPECT_DOUBLE_EQ(interfaceScaleOf(button), 1.3);
    EXPECT_EQ(spacing, 13);
    EXPECT_EQ(label->fontInfo().pixelSize(), qRound(naturalFont * 1.3));
    // The bound is 1.2 and not 1.3 because font metrics and style margins round separately and
    // need not grow by the exact factor.
    EXPECT_GT(button->sizeHint().width(), natural.width() * 1.2);
    EXPECT_GT(button->sizeHint().height(), natural.height() * 1.2);
    // Another window keeps its natural size.
    EXPECT_EQ(plainButton->sizeHint(), plainNatural);

    prefs.setValue(key, 80);
    EXPECT_LT(button->sizeHint().width(), natural.width());
    EXPECT_EQ(spacing, 8);

    // A dialog of the scaled window takes its factor.
    QWidget dialog(&scaled, Qt::Dialog);
    EXPECT_DOUBLE_EQ(interfaceScaleOf(&dialog), 0.8);
}

// A scaled window's pop-up lists show every entry whole at the window's size, a combo box's list opens over
// its control, and a click on an entry chooses it. The rows are compared with their height at 100 %.
TEST_F(InterfaceSizeTest, PopUpListsShowEveryEntryAtTheWindowsSizeAndAClickChoosesOne) {
    const QStringList entries{QStringLiteral("본인 표시 없음"), QStringLiteral("김민수"),
                              QStringLiteral("엄마"), QStringLiteral("아빠")};
    // Row heights by factor. Both maps are read with the same double literals that filled them, so
    // exact keys are enough.
    std::map<double, int> listRow;
    std::map<double, int> menuRow;
    // The factor is set directly, not through the preference, so 1.4 can be tried although it is
    // not one of the stored sizes.
    for (const double factor : {1.0, 0.8, 1.2, 1.3, 1.4}) {
        SCOPED_TRACE(factor);
        QWidget window;
        setInterfaceScale(&window, factor);
        auto* column = new QVBoxLayout(&window);
        auto* combo = new QComboBox(&window);
        combo->addItems(entries);
        // Starts on the second entry, so that choosing the fourth is a visible change.
        combo->setCurrentIndex(1);
        column->addWidget(combo);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        combo->showPopup();
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->window()->isVisible(); }));
        const int rowHeight = list->visualRect(combo->model()->index(0, 0)).height();
        listRow[factor] = rowHeight;
        // The top the next row must have. Rows have to touch: a QRect's bottom is its last pixel
        // row, so the next one starts at bottom + 1.
        int top = 0;
        for (int row = 0; row < entries.size(); ++row) {
            const QRect shown = list->visualRect(combo->model()->index(row, 0));
            EXPECT_EQ(shown.top(), top) << "row " << row;
            EXPECT_EQ(shown.height(), rowHeight) << "row " << row;
            EXPECT_LE(shown.bottom(), list->viewport()->height() - 1) << "row " << row << " is cut off";
            top = shown.bottom() + 1;
        }
        // The list and the control are compared in screen coordinates, since they sit in different
        // windows.
        const QRect popup = list->window()->geometry();
        const QRect control(combo->mapToGlobal(QPoint(0, 0)), combo->size());
        EXPECT_TRUE(popup.intersects(control)) << "the list opens over its control";
        EXPECT_LE(std::abs(popup.left() - control.left()), S(combo, 4));

        const QRect last = list->visualRect(combo->model()->index(3, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, last.center());
        EXPECT_EQ(combo->currentIndex(), 3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list->window()->isVisible(); }));

        QMenu menu(&window);
        for (const QString& entry : entries)
            menu.addAction(entry);
        // The menu is not shown, so it is polished by hand to have its style and font before a row
        // is measured.
        menu.ensurePolished();
        menuRow[factor] = menu.actionGeometry(menu.actions().constFirst()).height();
    }
    for (const auto& [factor, height] : listRow) {
        // Compared after the loop, when the 1.0 entry exists. Two pixels of tolerance cover
        // rounding: a row of 20 may be 24 to 28 high at 1.3.
        EXPECT_NEAR(height, listRow[1.0] * factor, 2) << "a list row at " << factor;
        EXPECT_NEAR(menuRow[factor], menuRow[1.0] * factor, 2) << "a menu row at " << factor;
    }
}

TEST(ProductMinimumWindowSizeTest, GrowsSmallWindowsOnlyAndNeedsAPositiveWidth) {
    // One row of the table: the minimum asked for, then the window's size before and after, and
    // the minimum it ends up with.
    struct Case {
        QSize minimum;
        QSize before;
        QSize after;
        QSize windowMinimum;
    };
    // Each dimension grows on its own: 900 x 300 becomes 900 x 480, its width left alone. In the
    // last row a width of 0 turns the whole request off, so even the height of 500 has no effect.
    const std::vector<Case> cases{
        {{700, 480}, {500, 300}, {700, 480}, {700, 480}},
        {{700, 480}, {900, 300}, {900, 480}, {700, 480}},
        {{700, 480}, {900, 800}, {900, 800}, {700, 480}},
        {{0, 500}, {400, 300}, {400, 300}, {0, 0}},
    };
    for (const Case& c : cases) {
        QWidget window;
        auto* content = new QWidget(&window);
        window.resize(c.before);
        // The call is given the content widget, but it is the window around it that is resized and
        // limited.
        productMinimumWindowSize(content, c.minimum.width(), c.minimum.height());
        QCoreApplication::processEvents();
        EXPECT_EQ(window.size(), c.after);
        EXPECT_EQ(window.minimumSize(), c.windowMinimum);
    }
}
