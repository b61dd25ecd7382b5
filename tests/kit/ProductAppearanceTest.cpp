/*
 * Checks how one stored string drives the appearance: it is parsed into a mode, offered as three
 * tiles, and turned into a palette for the application. The picker and the theme manager are
 * joined only by bindings onto the same preference key, so a tile click reaches the theme through
 * the preference. Tests built on Fixture get a settings file of their own. The tests that apply a
 * theme also change the application's palette, which is shared by the process, so they set the
 * light one before creating a ThemeManager.
 */
#include "kit/appearance/ProductAppearance.h"
#include "kit/appearance/ProductAppearancePicker.h"
#include "kit/appearance/ThemeManager.h"
#include "platform/Preferences.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString key = QStringLiteral("appearanceMode");

// Sample colours for one scheme's preview. The picker takes the light set first and the dark set
// second.
AppearancePreviewColors previewColors(bool dark) {
    return dark ? AppearancePreviewColors{QColor("#1C1C1E"), QColor("#232325"), QColor("#F2F2F3"),
                                          QColor("#414144"), QColor("#F4C770")}
                : AppearancePreviewColors{QColor("#F1F1F3"), QColor("#FCFCFC"), QColor("#242426"),
                                          QColor("#DEDEE0"), QColor("#F4C770")};
}

// A new instance is built for each test, so the key starts out unset. The order of the members
// matters: prefs takes its path from dir, and is destroyed before dir removes the folder.
struct Fixture : ::testing::Test {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
};

} // namespace

// The raw values are what the preference holds, so each one must parse back to the mode it came
// from.
TEST(ProductAppearanceTest, RawValuesAreExactAndOrdered) {
    ASSERT_EQ(ProductAppearance::allCases.size(), 3u);
    EXPECT_EQ(ProductAppearance::allCases[0], ProductAppearance::system);
    EXPECT_EQ(ProductAppearance::allCases[1], ProductAppearance::light);
    EXPECT_EQ(ProductAppearance::allCases[2], ProductAppearance::dark);
    for (ProductAppearance::Case mode : ProductAppearance::allCases)
        EXPECT_EQ(ProductAppearance::fromRawValue(ProductAppearance(mode).rawValue()),
                  ProductAppearance(mode));
    // Near misses: matching is by exact case, without trimming, and an empty string is not a mode.
    for (const char* other : {"System", "Dark", "LIGHT", "", " dark", "auto"})
        EXPECT_FALSE(ProductAppearance::fromRawValue(QString::fromLatin1(other))) << other;
}

TEST(ProductAppearanceTest, SchemesAndNames) {
    // System has no scheme of its own, so both optionals are empty; light and dark name theirs.
    EXPECT_FALSE(ProductAppearance(ProductAppearance::system).colorScheme());
    EXPECT_FALSE(ProductAppearance(ProductAppearance::system).appKitAppearance());
    EXPECT_EQ(ProductAppearance(ProductAppearance::light).colorScheme(), ColorScheme::light);
    EXPECT_EQ(ProductAppearance(ProductAppearance::dark).appKitAppearance(), ColorScheme::dark);
    EXPECT_EQ(ProductAppearance(ProductAppearance::system).displayName(),
              QStringLiteral("시스템 설정 따르기"));
    EXPECT_EQ(ProductAppearance(ProductAppearance::light).displayName(), QStringLiteral("라이트 모드"));
    EXPECT_EQ(ProductAppearance(ProductAppearance::dark).displayName(), QStringLiteral("다크 모드"));
    EXPECT_EQ(ProductAppearance::fromDark(std::nullopt), ProductAppearance::system);
    EXPECT_EQ(ProductAppearance::fromDark(true), ProductAppearance::dark);
    EXPECT_EQ(ProductAppearance::fromDark(false), ProductAppearance::light);
}

TEST_F(Fixture, StoredValueThatDoesNotParseReadsAsSystem) {
    // The binding is made once and called again after each write, which shows that it reads the
    // preference at the time of the call.
    const auto stored = ProductAppearance::stored(prefs, key);
    EXPECT_EQ(stored(), ProductAppearance::system);
    prefs.setValue(key, QStringLiteral("Dark"));
    EXPECT_EQ(stored(), ProductAppearance::system);
    // A value of another type must also fall back to system.
    prefs.setValue(key, 1);
    EXPECT_EQ(stored(), ProductAppearance::system);
    stored.set(ProductAppearance::dark);
    EXPECT_EQ(prefs.value(key).toString(), QStringLiteral("dark"));
    EXPECT_EQ(stored(), ProductAppearance::dark);
}

TEST_F(Fixture, PickerShowsTheStoredModeAndStoresTheChoice) {
    ProductAppearancePicker picker(ProductAppearance::stored(prefs, key), previewColors(false),
                                   previewColors(true));
    picker.resize(480, 130);
    // Tests each tile, not just the expected one, so a second tile left checked or a stale symbol
    // fails too.
    const auto checkedOnly = [&](ProductAppearance expected) {
        for (ProductAppearance::Case mode : ProductAppearance::allCases) {
            const bool selected = mode == expected;
            EXPECT_EQ(picker.tile(mode)->isChecked(), selected);
            EXPECT_EQ(picker.tile(mode)->symbol(),
                      selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
        }
    };
    // Nothing is stored yet, so the fallback mode is the one selected.
    checkedOnly(ProductAppearance::system);
    EXPECT_EQ(picker.tile(ProductAppearance::dark)->accessibleName(), QStringLiteral("다크 모드"));

    picker.tile(ProductAppearance::dark)->click();
    EXPECT_EQ(prefs.value(key).toString(), QStringLiteral("dark"));
    checkedOnly(ProductAppearance::dark);

    // The selected tile again: the same value, still selected.
    QSignalSpy writes(&prefs, &Preferences::changed);
    picker.tile(ProductAppearance::dark)->click();
    // Clicking the selected tile still writes once and emits changed, though the value stays
    // "dark". The tile must not toggle itself off.
    EXPECT_EQ(writes.count(), 1);
    checkedOnly(ProductAppearance::dark);

    // A change made elsewhere shows at once.
    prefs.setValue(key, QStringLiteral("light"));
    checkedOnly(ProductAppearance::light);

    // The tiles lie left to right in the order of the cases.
    picker.show();
    EXPECT_LT(picker.tile(ProductAppearance::system)->x(), picker.tile(ProductAppearance::light)->x());
    EXPECT_LT(picker.tile(ProductAppearance::light)->x(), picker.tile(ProductAppearance::dark)->x());
}

// The picker also accepts an optional bool in place of a mode: empty stands for system, true for
// dark and false for light. The last step changes the state directly to check the opposite
// direction.
TEST(ProductAppearanceTest, OptionalBoolBridge) {
    State<std::optional<bool>> dark;
    ProductAppearancePicker picker(dark.binding(), previewColors(false), previewColors(true));
    EXPECT_TRUE(picker.tile(ProductAppearance::system)->isChecked());
    picker.tile(ProductAppearance::dark)->click();
    EXPECT_EQ(dark.value(), std::optional<bool>(true));
    picker.tile(ProductAppearance::light)->click();
    EXPECT_EQ(dark.value(), std::optional<bool>(false));
    picker.tile(ProductAppearance::system)->click();
    EXPECT_EQ(dark.value(), std::nullopt);
    dark.setValue(true);
    EXPECT_TRUE(picker.tile(ProductAppearance::dark)->isChecked());
}

TEST(ThemeManagerTest, AppliesTheAppearanceToTheWholeApplication) {
    // The manager falls back on the palette in force when it starts, so this has to come before
    // its construction; the last part of the test relies on it.
    QApplication::setPalette(ThemeManager::lightPalette());
    ThemeManager theme;
    QSignalSpy changes(&theme, &ThemeManager::schemeChanged);
    QWidget window;
    theme.setAppearance(ProductAppearance::dark);
    // Lets queued palette changes reach the window before its scheme is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(theme.scheme(), ColorScheme::dark);
    EXPECT_EQ(colorSchemeOf(&window), ColorScheme::dark);
    EXPECT_EQ(colorSchemeOf(QApplication::palette()), ColorScheme::dark);

    // "System" follows the desktop's preference while it states one.
    theme.setAppearance(ProductAppearance::system);
    theme.setSystemScheme(ColorScheme::dark);
    EXPECT_EQ(theme.scheme(), ColorScheme::dark);
    theme.setSystemScheme(ColorScheme::light);
    QCoreApplication::processEvents();
    EXPECT_EQ(colorSchemeOf(&window), ColorScheme::light);
    // An explicit mode wins over the desktop: the scheme stays dark although the desktop states
    // light.
    theme.setAppearance(ProductAppearance::dark);
    theme.setSystemScheme(ColorScheme::light);
    EXPECT_EQ(theme.scheme(), ColorScheme::dark);
    // Without a preference, the palette the application started with decides (light here).
    theme.setAppearance(ProductAppearance::system);
    theme.setSystemScheme(std::nullopt);
    EXPECT_EQ(theme.scheme(), ColorScheme::light);
    // Four changes are certain: dark, light, dark, light. Switching to system can add more,
    // depending on the desktop preference known at that moment, so this is a lower bound.
    EXPECT_GE(changes.count(), 4);
}

TEST_F(Fixture, ThemeFollowsTheStoredPreference) {
    QApplication::setPalette(ThemeManager::lightPalette());
    // Stored before follow() is called, so the theme has to pick up the existing value and not
    // just later changes.
    prefs.setValue(key, QStringLiteral("dark"));
    ThemeManager theme;
    theme.follow(ProductAppearance::stored(prefs, key));
    EXPECT_EQ(theme.scheme(), ColorScheme::dark);
    ProductAppearancePicker picker(ProductAppearance::stored(prefs, key), previewColors(false),
                                   previewColors(true));
    // The picker has no reference to the theme; the click reaches it through the preference they
    // both bind to.
    picker.tile(ProductAppearance::light)->click();
    EXPECT_EQ(theme.appearance(), ProductAppearance::light);
    EXPECT_EQ(colorSchemeOf(QApplication::palette()), ColorScheme::light);
}

TEST(ThemeManagerTest, ReadsThePortalsColorScheme) {
    // Wraps the code in two D-Bus variant layers, so the reader has to unwrap more than once to
    // reach the number.
    const auto nested = [](uint code) {
        return QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(code)))));
    };
    EXPECT_EQ(ThemeManager::schemeFromPortal(nested(1)), ColorScheme::dark);
    EXPECT_EQ(ThemeManager::schemeFromPortal(nested(2)), ColorScheme::light);
    EXPECT_EQ(ThemeManager::schemeFromPortal(nested(0)), std::nullopt);
    // A bare unsigned number is accepted as well, while text or an invalid variant counts as no
    // preference.
    EXPECT_EQ(ThemeManager::schemeFromPortal(QVariant(1u)), ColorScheme::dark);
    EXPECT_EQ(ThemeManager::schemeFromPortal(QVariant(QStringLiteral("dark"))), std::nullopt);
    EXPECT_EQ(ThemeManager::schemeFromPortal(QVariant()), std::nullopt);
}
