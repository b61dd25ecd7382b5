// An open PDF sheet, its pop-up list and its check boxes follow a change of the display mode at once, either
// way, and a check box shows whether it is ticked in both modes.
#include "AppScene.h"
#include "ColourContrast.h"

#include "kit/look/ArchivePalette.h"
#include "pdf/ChatPDFSheet.h"
#include "window/BoardSheetHost.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

ChatTranscript family() {
    ChatTranscript t;
    t.title = QStringLiteral("가족");
    t.participants = {QStringLiteral("김민수"), QStringLiteral("엄마")};
    t.entries.push_back(ChatTranscript::Message{
        QStringLiteral("엄마"), QStringLiteral("오후 3:04"), QStringLiteral("밥 먹었니"), {}});
    t.messageCount = 1;
    return t;
}

std::string colour(QRgb rgb) {
    return QColor(rgb).name().toStdString();
}

using colourContrast::contrast;

// The most common colour of `area` in `image`, and how far the colour that stands out most departs from it.
struct Reading {
    QRgb ground = 0;
    double inkContrast = 1;
};

Reading read(const QImage& image, QRect area) {
    area &= image.rect();
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    Reading reading;
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most) {
            most = count;
            reading.ground = colour;
        }
    for (const auto& [colour, count] : counts)
        reading.inkContrast = std::max(reading.inkContrast, contrast(colour, reading.ground));
    return reading;
}

// The check box's indicator as drawn.
QImage indicator(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect area = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    return box->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(area);
}

// How many pixels of two drawings of one indicator differ plainly.
int differing(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                    std::abs(qBlue(p) - qBlue(q)) >
                150)
                ++count;
        }
    return count;
}

// What the sheet shows in the mode in force, checked against `scheme`.
void expectDrawnIn(ChatPDFSheet* sheet, ColorScheme scheme) {
    const ArchivePalette palette(scheme);
    const bool dark = scheme == ColorScheme::dark;
    const QImage shot = sheet->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The margin is bare canvas; the heading stands on it in ink.
    EXPECT_EQ(colour(shot.pixel(3, 3)), colour(palette.canvas.rgb())) << "canvas";
    auto* heading = sheet->findChild<QLabel*>(QStringLiteral("pdf-sheet-heading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(colour(heading->palette().color(QPalette::WindowText).rgb()), colour(palette.ink.rgb()))
        << "heading ink";
    const Reading title = read(shot, QRect(heading->mapTo(sheet, QPoint(0, 0)), heading->size()));
    EXPECT_EQ(colour(title.ground), colour(palette.canvas.rgb()));
    EXPECT_GE(title.inkContrast, 7) << "heading";

    // The pop-up's list: in the mode's colours, its names readable.
    auto* names = sheet->findChild<QComboBox*>(QStringLiteral("own-name-picker"));
    ASSERT_NE(names, nullptr);
    names->showPopup();
    QWidget* list = names->view()->window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }));
    const QImage popup = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QModelIndex plainRow = names->model()->index(names->currentIndex() == 0 ? 1 : 0, 0);
    const QRect row(names->view()->viewport()->mapTo(list, names->view()->visualRect(plainRow).topLeft()),
                    names->view()->visualRect(plainRow).size());
    const Reading entry = read(popup, row);
    EXPECT_EQ(QColor(entry.ground).lightness() < 128, dark) << "list on " << colour(entry.ground);
    EXPECT_GE(entry.inkContrast, 4.5) << "list entry";
    names->hidePopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }));

    // Each check box, ticked and not: its indicator tells the two apart.
    for (const char* name : {"include-photos", "include-files", "match-photo-times"}) {
        auto* box = sheet->findChild<QCheckBox*>(QLatin1String(name));
        ASSERT_NE(box, nullptr) << name;
        const bool was = box->isChecked();
        box->setChecked(true);
        const QImage ticked = indicator(box);
        box->setChecked(false);
        const QImage clear = indicator(box);
        box->setChecked(was);
        EXPECT_GE(differing(ticked, clear), 8) << name << " looks the same ticked and not";
        EXPECT_GE(read(ticked, ticked.rect()).inkContrast, 3) << name << "'s tick";
    }
}

TEST(SheetAppearanceTest, AnOpenSheetFollowsEveryChangeOfModeAtOnce) {
    QuillaryApp::setUpApplication();
    for (const ProductAppearance::Case first : {ProductAppearance::light, ProductAppearance::dark}) {
        const ProductAppearance::Case second =
            first == ProductAppearance::light ? ProductAppearance::dark : ProductAppearance::light;
        SCOPED_TRACE(ProductAppearance(first).rawValue().toStdString());
        AppScene scene;
        scene.prefs.setValue(QuillaryApp::appearanceKey, ProductAppearance(first).rawValue());
        scene.prefs.setValue(ProductInterfaceSize::preferenceKey, 130);
        scene.start(QStringLiteral("김민수"));
        scene.app->boardModel()->window.setSheet(
            RoomBoardSheet{RoomBoardSheet::Pdf{family(), QStringLiteral("/x.txt")}});
        AppScene::settle();
        auto* sheet = qobject_cast<ChatPDFSheet*>(scene.app->sheets()->shownSheet());
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        for (const ProductAppearance::Case mode : {first, second, first}) {
            SCOPED_TRACE(ProductAppearance(mode).rawValue().toStdString());
            scene.setLook(mode, 130);
            expectDrawnIn(sheet, mode == ProductAppearance::dark ? ColorScheme::dark : ColorScheme::light);
        }
        scene.app->boardModel()->window.setSheet(std::nullopt);
        AppScene::settle();
    }
}

} // namespace
