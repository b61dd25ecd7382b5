// What is typed into a text field can be read in both display modes: the text stands out from the field it
// is drawn on, in the window the field was opened in and after a live switch of the mode.
#include "AppScene.h"
#include "ColourContrast.h"

#include "appmodel/archive/TranscriptOpener.h"
#include "kit/settings/ProductSettings.h"
#include "kit/settings/ProductSettingsView.h"
#include "kit/settings/ProductSettingsWindow.h"
#include "window/ArchiveFeature.h"
#include "window/BoardSheetHost.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <map>

namespace {

const QByteArray transcript = "가족 카카오톡 대화\n"
                              "저장한 날짜 : 2024-01-05 15:30:00\n"
                              "\n"
                              "--------------- 2024년 1월 5일 금요일 ---------------\n"
                              "[엄마] [오후 3:04] 밥 먹자\n"
                              "[나] [오후 3:05] 응\n";

using colourContrast::contrast;

// The contrast of a field's text against the field as the window draws it: the field's most common colour
// is its background; the text is the drawn colour that stands out most from it.
double inkContrast(QWidget* field) {
    QWidget* window = field->window();
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A pop-up's text sits left of its arrow; only that part is read.
    QRect area(field->mapTo(window, QPoint(0, 0)), field->size());
    if (qobject_cast<QComboBox*>(field))
        area.setWidth(area.width() * 2 / 3);
    area &= shot.rect();
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[shot.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most) {
            most = count;
            background = colour;
        }
    double best = 1;
    for (const auto& [colour, count] : counts)
        best = std::max(best, contrast(colour, background));
    return best;
}

void save(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void setText(QWidget* field, const QString& text) {
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->setText(text);
}

ProductSettingsView* settingsView(AppScene& scene) {
    scene.app->showSettings();
    AppScene::settle();
    return scene.app->settingsWindow().window()->findChild<ProductSettingsView*>();
}

// One field: how to bring it up in a running application and how to put it away again.
struct Field {
    const char* name;
    std::function<QWidget*(AppScene&)> open;
    std::function<void(AppScene&)> close = [](AppScene&) {};
};

QWidget* byName(QWidget* root, const char* name) {
    return root ? root->findChild<QWidget*>(QLatin1String(name)) : nullptr;
}

// Closes the sheet, and lets its deletion and the end of the picker's cancelled listing run while the scene
// still stands.
void closeSheet(AppScene& scene) {
    scene.app->boardModel()->window.setSheet(std::nullopt);
    QTest::qWait(100);
    AppScene::settle();
}

const Field boardFields[] = {
    {"archive search",
     [](AppScene& scene) {
         scene.app->boardModel()->archive.setFileQuery(QStringLiteral("가족"));
         AppScene::settle();
         return byName(scene.app->mainWindow(), "archive-search");
     }},
    {"room name",
     [](AppScene& scene) {
         scene.app->showingAdd().setValue(true);
         AppScene::settle();
         return byName(scene.app->mainWindow(), "room-name");
     },
     [](AppScene& scene) {
         scene.app->showingAdd().setValue(false);
         AppScene::settle();
     }},
    {"picker search",
     [](AppScene& scene) {
         scene.app->boardModel()->window.setSheet(RoomBoardSheet{RoomBoardSheet::Picker{}});
         AppScene::settle();
         return byName(scene.app->sheets()->shownSheet(), "chat-picker-search");
     },
     closeSheet},
    {"PDF sheet name pop-up",
     [](AppScene& scene) {
         scene.app->mainWindow()->findChild<ArchiveFeature*>()->opener().preparePDF(
             scene.downloads() + QStringLiteral("/가족_2024-01-05_153000.txt"), std::nullopt);
         QTest::qWaitFor([&] { return scene.app->sheets()->shownSheet() != nullptr; });
         AppScene::settle();
         return byName(scene.app->sheets()->shownSheet(), "own-name-picker");
     },
     closeSheet},
    {"settings own name",
     [](AppScene& scene) {
         ProductSettingsView* view = settingsView(scene);
         view->settings().open(QStringLiteral("exports"));
         AppScene::settle();
         return byName(view, "settings-own-name");
     }},
    {"settings search",
     [](AppScene& scene) -> QWidget* {
         ProductSettingsView* view = settingsView(scene);
         return view ? view->findChild<QLineEdit*>() : nullptr;
     }},
};

ProductAppearance other(ProductAppearance::Case mode) {
    return mode == ProductAppearance::light ? ProductAppearance::dark : ProductAppearance::light;
}

// Measures a field in `mode`, after a switch to the other mode and after the switch back.
void expectReadable(AppScene& scene, QWidget* field, ProductAppearance::Case mode, const char* name) {
    ASSERT_NE(field, nullptr) << name;
    setText(field, QStringLiteral("가족 모임 Family 2024"));
    for (ProductAppearance look : {ProductAppearance(mode), other(mode), ProductAppearance(mode)}) {
        scene.setLook(look, 100);
        EXPECT_GE(inkContrast(field), 4.5) << name << " in " << look.rawValue().toStdString();
    }
}

TEST(FieldInkTest, TypedTextStandsOutFromEveryFieldInBothModes) {
    for (ProductAppearance::Case mode : {ProductAppearance::light, ProductAppearance::dark}) {
        SCOPED_TRACE(ProductAppearance(mode).rawValue().toStdString());
        AppScene scene;
        save(scene.downloads() + QStringLiteral("/가족_2024-01-05_153000.txt"), transcript);
        save(scene.downloads() + QStringLiteral("/가족_2024-01-06_153000.txt"), transcript);
        scene.prefs.setValue(QuillaryApp::appearanceKey, ProductAppearance(mode).rawValue());

        // The first-run setup's name field, then the board's fields once a name is stored.
        scene.start();
        expectReadable(scene, byName(scene.app->mainWindow(), "own-name"), mode, "setup name");
        scene.setLook(mode, 100);
        scene.prefs.setValue(QuillaryApp::ownNameKey, QStringLiteral("나"));
        AppScene::settle();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return scene.app->boardModel() && !scene.app->boardModel()->archive.exportListLoading();
        }));
        for (const Field& field : boardFields) {
            expectReadable(scene, field.open(scene), mode, field.name);
            scene.setLook(mode, 100);
            field.close(scene);
        }
    }
}

} // namespace
