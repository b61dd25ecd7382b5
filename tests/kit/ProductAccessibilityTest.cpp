/*
 * Checks what assistive technology is told about the product's own controls: titles are headings
 * named by their text, and decorative icons and previews are hidden although they are on screen.
 * Each control is built, shown and then queried through Qt's accessibility interface, with two
 * helpers holding the expectations for headings and for hidden parts. Showing comes first because
 * the check for hidden parts requires a visible widget.
 */
#include "kit/controls/ProductAccessibility.h"
#include "kit/appearance/ProductAppearancePicker.h"
#include "kit/appearance/ProductInterfaceSizeControl.h"
#include "kit/controls/ProductSetupViews.h"
#include "kit/settings/ProductSettings.h"
#include "kit/settings/ProductSettingsView.h"
#include "platform/Preferences.h"

#include <QAccessible>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// GCC 12 warns falsely about copies of an empty std::optional<QString> here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

// Qt's accessibility cache owns the interface, so callers must not delete it.
QAccessibleInterface* accessible(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

// Read as a heading, named by its text.
void expectHeading(QWidget* widget, const QString& name) {
    // The ASSERTs guard the dereferences below; a null widget, such as a label that was not found,
    // fails here and the calling test goes on.
    ASSERT_TRUE(widget);
    QAccessibleInterface* iface = accessible(widget);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::Heading) << name.toStdString();
    EXPECT_EQ(iface->text(QAccessible::Name), name);
}

// Nothing for assistive technology to read, although the widget is on screen.
void expectHidden(QWidget* widget, const char* what) {
    ASSERT_TRUE(widget) << what;
    // Qt also reports a widget that is not shown as invisible, so without this check the test
    // could pass for the wrong reason.
    ASSERT_TRUE(widget->isVisible()) << what;
    QAccessibleInterface* iface = accessible(widget);
    ASSERT_TRUE(iface) << what;
    EXPECT_TRUE(iface->state().invisible) << what;
    EXPECT_TRUE(iface->text(QAccessible::Name).isEmpty()) << what;
}

} // namespace

TEST(ProductAccessibilityTest, TitlesAreHeadingsAndDecorationsAreHidden) {
    // Both schemes get the same colours, since only roles, names and states are examined here.
    const AppearancePreviewColors colors{Qt::white, Qt::white, Qt::black, Qt::gray, Qt::yellow};
    State<ProductAppearance> mode;
    ProductAppearancePicker picker(mode.binding(), colors, colors);
    picker.show();
    // The title is looked up by its text; if no label carries it, the pointer stays null and
    // expectHeading reports the failure.
    QLabel* pickerTitle = nullptr;
    for (QLabel* label : picker.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("화면 모드"))
            pickerTitle = label;
    expectHeading(pickerTitle, QStringLiteral("화면 모드"));
    // The tiles are read by their mode's name, the selected one as checked.
    for (ProductAppearance::Case tile : ProductAppearance::allCases) {
        QAccessibleInterface* iface = accessible(picker.tile(tile));
        EXPECT_EQ(iface->text(QAccessible::Name), ProductAppearance(tile).displayName());
        EXPECT_FALSE(iface->state().invisible);
        // Nothing was chosen, so this also fixes the default: a fresh State holds the system mode,
        // and only that tile is checked.
        EXPECT_EQ(iface->state().checked, tile == ProductAppearance::system);
    }

    // The two forms of the header show their symbol in different widgets, so the matching one is
    // examined in each round.
    for (const bool prominent : {true, false}) {
        ProductSetupHeader header(QStringLiteral("내 이름 설정"), QStringLiteral("카카오톡에 표시되는 이름"),
                                  QStringLiteral("text.bubble.fill"), prominent);
        header.show();
        expectHeading(header.titleLabel(), QStringLiteral("내 이름 설정"));
        expectHidden(prominent ? header.symbolTile() : header.inlineSymbol(), "header symbol");
        // The subtitle is read as plain text.
        EXPECT_EQ(accessible(header.subtitleLabel())->role(), QAccessible::StaticText);
        EXPECT_FALSE(accessible(header.subtitleLabel())->state().invisible);
    }

    ProductSettingsStatus status(QStringLiteral("허용 필요"), ProductSettingsStatus::State::needsAttention);
    status.show();
    expectHidden(status.icon(), "status icon");

    State<ProductInterfaceSize> size;
    ProductInterfaceSizeControl control(size.binding());
    control.show();
    expectHidden(control.preview(), "size preview");

    QTemporaryDir dir;
    // A preferences file in the temporary folder keeps the test away from the user's real
    // settings.
    Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    State<bool> automatic(true);
    // The callbacks are stubs: one does nothing, the other ignores its URL and reports success.
    ProductSettings settings(
        prefs, QStringLiteral("Quillary"), QStringLiteral("quillary"), automatic.binding(), true, [] {},
        std::nullopt, QString(), QString(), nullptr, {}, nullptr, nullptr, [](const QUrl&) { return true; });
    // Declared last and so destroyed first, before the settings it was built from and the
    // preferences and folder behind them.
    ProductSettingsView view(settings);
    view.show();
    // The parts are found by object name at any depth. No pane is selected beforehand, so "일반"
    // must be the one shown at the start.
    expectHeading(view.form()->findChild<QLabel*>(QStringLiteral("settings-pane-title")),
                  QStringLiteral("일반"));
    expectHidden(view.form()->findChild<QWidget*>(QStringLiteral("settings-pane-icon")), "pane icon");
}
