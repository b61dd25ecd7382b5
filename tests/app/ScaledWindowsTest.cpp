// The interface size reaches every text of the main window, its sheets and the room picker from the first
// frame and on a live change, standard widgets and pop-ups included; the settings window keeps its size.
#include "AppScene.h"
#include "MessengerBoard.h"
#include "TranscriptFiles.h"

#include "kit/settings/ProductSettings.h"
#include "kit/settings/ProductSettingsView.h"
#include "kit/settings/ProductSettingsWindow.h"
#include "picker/ChatPicker.h"
#include "rooms/RoomBoard.h"
#include "window/BoardSheetHost.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include <map>
#include <string>
#include <vector>

namespace {

// Goes through QFontInfo because QFont::pixelSize() is -1 for a font set in points, while
// QFontInfo gives the size of the font really used. A null widget reads as -1, so a lookup that
// finds nothing shows up as a wrong size instead of a crash.
int px(const QWidget* widget) {
    return widget ? QFontInfo(widget->font()).pixelSize() : -1;
}

// Searches the whole tree below `root`, and a child matches only if both its object name and its
// type T fit. A null root gives null, so px(named(...)) can be chained without checks and ends in
// -1.
template <typename T = QWidget> T* named(QWidget* root, const char* name) {
    return root ? root->findChild<T*>(QLatin1String(name)) : nullptr;
}

// A pixel size, by the kind of text it was read from.
using Sizes = std::map<std::string, int>;

// The application started with `percent` stored, two transcripts in its export folder (so the archive shows
// its search field) and four rooms in the messenger.
struct ScaledApp {
    explicit ScaledApp(int percent) {
        services = demoUser(scene);
        const QString exports = scene.dir.filePath(QStringLiteral("export"));
        for (int day : {1, 2})
            fixtures::writeTranscript(exports,
                                      fixtures::chatRoom(QStringLiteral("가족"), {QStringLiteral("엄마")}),
                                      QDateTime(QDate(2024, 5, day), QTime(9, 0)));
        // Both preferences are written before scene.start, so the application reads them as stored
        // values; written later they would test a live change instead.
        scene.prefs.setValue(ArchiveState::exportFolderKey, exports);
        scene.prefs.setValue(ProductInterfaceSize::preferenceKey, percent);
        desk = std::make_unique<sim::SimDesktop>(clock, services, messengerboard::scenario());
        scene.messenger = KakaoPlatform::of(*desk, clock, services);
        scene.start(QStringLiteral("김민수"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return named(window(), "archive-search-box")->isVisible(); }));
    }
    // Ends the application before the members go. They are destroyed in reverse order, `desk` and
    // `clock` ahead of `scene`, so without this the application inside `scene` would outlive the
    // simulated desktop and clock its messenger was made from.
    ~ScaledApp() { scene.app.reset(); }

    QWidget* window() { return scene.app->mainWindow(); }
    RoomBoardModel& board() { return *scene.app->boardModel(); }

    // Reads the texts that stand in the window itself, then opens the name field just long enough
    // to measure it. It is closed again before returning, so a second call, after a live change,
    // starts from the same state.
    Sizes mainWindow() {
        Sizes out{{"heading", px(named(window(), "pane-title"))},
                  {"subtitle", px(named(window(), "pane-subtitle"))},
                  {"archive search", px(named(window(), "archive-search"))}};
        board().rooms.beginNameEdit(std::nullopt);
        AppScene::settle();
        out["room name field"] = px(named(window(), "room-name"));
        board().rooms.setShowingAdd(false);
        AppScene::settle();
        return out;
    }

    // Sets the sheet on the board's model and, once that has settled, asks the sheet host for the
    // widget it shows. The caller dismisses the sheet through the same model.
    QWidget* openSheet(RoomBoardSheet sheet) {
        board().window.setSheet(std::move(sheet));
        AppScene::settle();
        return scene.app->sheets()->shownSheet();
    }

    // The list of a combo box opens in a top-level window of its own, so its view and that window
    // are measured apart from the box. They are read while the list is open. Without a combo box
    // their two keys stay absent, and expectScaled's at() throws on them.
    Sizes pdfSheet(QWidget* sheet) {
        Sizes out{{"check box", px(named(sheet, "include-photos"))}};
        auto* combo = named<QComboBox>(sheet, "own-name-picker");
        out["pop-up"] = px(combo);
        if (combo) {
            combo->showPopup();
            AppScene::settle();
            out["pop-up list"] = px(combo->view());
            out["pop-up window"] = px(combo->view()->window());
            combo->hidePopup();
        }
        return out;
    }

    // `sheet` must be the picker: the cast is unchecked. The rooms load on virtual time, so the
    // clock has to be run until loading ends before any row can be measured.
    Sizes picker(QWidget* sheet) {
        clock.runUntil([&] { return !static_cast<ChatPicker*>(sheet)->loading(); });
        AppScene::settle();
        auto* rows = named<QAbstractItemView>(sheet, "chat-picker-rooms");
        // The row starts at -1, so an empty list fails the comparison of sizes rather than passing
        // unnoticed.
        Sizes out{{"picker search", px(named(sheet, "chat-picker-search"))}, {"picker row", -1}};
        if (rows && rows->model()->rowCount() > 0) {
            // A font the model gives for a row overrides the view's own, so it is read first and
            // the view's font counts only when the model names none.
            const QVariant own = rows->model()->index(0, 0).data(Qt::FontRole);
            out["picker row"] = own.isValid() ? QFontInfo(own.value<QFont>()).pixelSize() : px(rows);
            out["picker row height"] = rows->sizeHintForRow(0);
        }
        return out;
    }

    // Opens two panes in turn, settling after each so that its controls can be found. The window
    // is left open.
    Sizes settings() {
        scene.app->showSettings();
        AppScene::settle();
        QWidget* settingsWindow = scene.app->settingsWindow().window();
        auto* view = settingsWindow ? settingsWindow->findChild<ProductSettingsView*>() : nullptr;
        if (!view)
            return {};
        Sizes out{{"settings search", px(named(view, "settings-search"))}};
        view->settings().open(ProductSettings::updatesId);
        AppScene::settle();
        out["settings title"] = px(named(view, "settings-pane-title"));
        out["settings check box"] = px(view->findChild<QCheckBox*>());
        view->settings().open(QStringLiteral("exports"));
        AppScene::settle();
        out["settings text field"] = px(named(view, "settings-own-name"));
        return out;
    }

    // Every kind of text, read in the main window, the PDF sheet and the picker.
    Sizes everything() {
        Sizes out = mainWindow();
        out.merge(
            pdfSheet(openSheet(RoomBoardSheet{RoomBoardSheet::Pdf{transcript(), QStringLiteral("/x.txt")}})));
        // The first sheet is dismissed and settled before the picker is opened, so each reading
        // has a single sheet up.
        board().window.dismissSheet();
        AppScene::settle();
        out.merge(picker(openSheet(RoomBoardSheet{RoomBoardSheet::Picker{}})));
        board().window.dismissSheet();
        AppScene::settle();
        return out;
    }

    static ChatTranscript transcript() {
        ChatTranscript t;
        t.title = QStringLiteral("가족");
        t.participants = {QStringLiteral("김민수"), QStringLiteral("엄마")};
        t.entries.push_back(ChatTranscript::Message{
            QStringLiteral("엄마"), QStringLiteral("오후 3:04"), QStringLiteral("밥"), {}});
        t.messageCount = 1;
        return t;
    }

    AppScene scene;
    VirtualClock clock;
    os::Services services;
    std::unique_ptr<sim::SimDesktop> desk;
};

// The size of each kind of text at 100 %.
const Sizes natural{{"heading", 34},       {"subtitle", 12},  {"archive search", 12}, {"room name field", 15},
                    {"check box", 13},     {"pop-up", 13},    {"pop-up list", 13},    {"pop-up window", 13},
                    {"picker search", 13}, {"picker row", 13}};

// Walks the kinds in `natural`, so extra entries such as the row height are ignored, while a
// missing kind makes at() throw. Sizes round to the nearest pixel: the heading's 34 gives 27 at 80
// % (27.2) and 44 at 130 % (44.2), and the name field's 15 gives 20 at 130 % (19.5).
void expectScaled(const Sizes& sizes, int percent, const char* when) {
    for (const auto& [kind, base] : natural)
        EXPECT_EQ(sizes.at(kind), qRound(base * percent / 100.0))
            << kind << " at " << percent << " % " << when;
}

TEST(ScaledWindowsTest, EveryTextFollowsTheStoredSizeFromTheStartAndOnALiveChange) {
    QuillaryApp::setUpApplication();
    struct Case {
        int stored;
        int changedTo;
    };
    // Filled by stored percentage across the cases, so that separate starts can be compared once
    // the loop is done.
    std::map<int, Sizes> settingsAt;
    std::map<int, int> rowHeightAt;
    // Each of the three sizes is once the stored one and once the target of a live change, with a
    // new application for each case.
    for (const Case c : {Case{80, 130}, Case{100, 80}, Case{130, 100}}) {
        SCOPED_TRACE(c.stored);
        ScaledApp app(c.stored);
        const Sizes started = app.everything();
        expectScaled(started, c.stored, "from the start");
        rowHeightAt[c.stored] = started.at("picker row height");
        // Nothing closes the settings window before the preference changes, so the second reading
        // below comes after it has been through the live change.
        settingsAt[c.stored] = app.settings();

        app.scene.prefs.setValue(ProductInterfaceSize::preferenceKey, c.changedTo);
        AppScene::settle();
        expectScaled(app.everything(), c.changedTo, "after a live change");
        EXPECT_EQ(app.settings(), settingsAt[c.stored]) << "the settings window keeps its size";
    }
    EXPECT_EQ(settingsAt[80], settingsAt[100]);
    EXPECT_EQ(settingsAt[130], settingsAt[100]);
    // Equality alone would also hold if a control were missing everywhere, as -1 equals -1; this
    // shows that each size was really read.
    for (const auto& [kind, size] : settingsAt[100])
        EXPECT_GT(size, 0) << kind;
    // Rows grow with their text.
    EXPECT_LT(rowHeightAt[80], rowHeightAt[100]);
    // The bound is looser than the full 1.3, leaving room for rounding and for parts of a row that
    // do not grow: a row of 30 must exceed 36, where full scaling would give 39.
    EXPECT_GT(rowHeightAt[130], rowHeightAt[100] * 1.2);
}

} // namespace

namespace {

// How `box` lays its content out: its layout's margins and spacing, and where each child stands in it.
std::vector<std::string> laidOut(QWidget* box) {
    std::vector<std::string> out;
    // A missing box or one without a layout gives an empty list, which the test rejects before
    // comparing.
    if (!box || !box->layout())
        return out;
    // Delivers the layout requests still queued, for all widgets, so the geometry read below is
    // current.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QMargins m = box->layout()->contentsMargins();
    out.push_back("margins " + std::to_string(m.left()) + " " + std::to_string(m.top()) + " " +
                  std::to_string(m.right()) + " " + std::to_string(m.bottom()) + ", spacing " +
                  std::to_string(box->layout()->spacing()));
    // Only direct children are listed, in the order the box holds them and placed relative to it,
    // as in "QLabel at 8,8 120x16". Two boxes compare equal only if class, order, place and size
    // all agree.
    for (const QWidget* child : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect r = child->geometry();
        out.push_back(child->metaObject()->className() + std::string(" at ") + std::to_string(r.x()) + "," +
                      std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                      std::to_string(r.height()));
    }
    return out;
}

// Waits until the box `find` gives is shown and every child in it has a place of its own: a window up on a
// busy machine may have shown the box before its layouts have given it room.
bool shownAndLaidOut(const std::function<QWidget*()>& find) {
    return QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // Looked up anew on each poll, since the box may not exist yet when the waiting
            // starts.
            const QWidget* box = find();
            if (!box || !box->isVisible())
                return false;
            // Hidden children are passed over, as a layout gives them no room.
            for (const QWidget* child : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (child->isVisible() && (child->width() <= 0 || child->height() <= 0))
                    return false;
            return true;
        },
        20000);
}

// The empty archive's card and the archive's notice of no match, as the application at `percent` shows them:
// started there, or started at `startedAt` and changed live.
struct ArchiveBodies {
    std::vector<std::string> card, notice;
};

// The two bodies need different archives, an empty folder for the card and transcripts that no
// query matches for the notice, so each has its own application, ended with its block. With
// `startedAt` equal to `percent` the same steps run but the size stays put, which yields the
// reference for a fresh start.
ArchiveBodies archiveBodies(int startedAt, int percent) {
    ArchiveBodies out;
    {
        AppScene scene;
        scene.prefs.setValue(ArchiveState::exportFolderKey, scene.dir.filePath(QStringLiteral("empty")));
        QDir().mkpath(scene.dir.filePath(QStringLiteral("empty")));
        scene.prefs.setValue(ProductInterfaceSize::preferenceKey, startedAt);
        scene.start(QStringLiteral("김민수"));
        // Shown and laid out, not only made: the listing that shows it comes from a worker.
        EXPECT_TRUE(shownAndLaidOut([&] { return named(scene.app->mainWindow(), "empty-archive"); }));
        scene.prefs.setValue(ProductInterfaceSize::preferenceKey, percent);
        AppScene::settle();
        out.card = laidOut(named(scene.app->mainWindow(), "empty-archive"));
    }
    {
        ScaledApp app(startedAt);
        app.board().archive.setFileQuery(QStringLiteral("어디에도 없는 말"));
        EXPECT_TRUE(shownAndLaidOut([&] { return named(app.window(), "archive-notice"); }));
        app.scene.prefs.setValue(ProductInterfaceSize::preferenceKey, percent);
        AppScene::settle();
        out.notice = laidOut(named(app.window(), "archive-notice"));
    }
    return out;
}

TEST(ScaledWindowsTest, TheEmptyArchiveCardAndTheArchiveNoticeFollowALiveChange) {
    QuillaryApp::setUpApplication();
    // One pair grows and one shrinks, so a margin or width that adapts in one direction only is
    // caught too.
    for (const auto& [from, to] : {std::pair{100, 130}, std::pair{130, 100}}) {
        SCOPED_TRACE(std::to_string(from) + " % changed to " + std::to_string(to) + " %");
        const ArchiveBodies fresh = archiveBodies(to, to);
        const ArchiveBodies changed = archiveBodies(from, to);
        // Two empty lists would compare equal, so the fresh layouts must hold something before
        // they serve as the measure.
        ASSERT_FALSE(fresh.card.empty());
        ASSERT_FALSE(fresh.notice.empty());
        EXPECT_EQ(changed.card, fresh.card);
        EXPECT_EQ(changed.notice, fresh.notice);
    }
}

} // namespace
