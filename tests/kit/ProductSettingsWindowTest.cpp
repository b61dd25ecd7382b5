/*
 * Exercises the settings window with real widgets: the holder that makes it once and keeps its
 * frame in the preferences, and the view that shows the model's sidebar, history buttons and pane
 * forms. The view tests change the model or click the widgets and check that the other side
 * follows. The frame tests drag the window and count the stores, which come once it has been quiet
 * for a while, when it closes, or when the event loop or the holder ends. They depend on when
 * events are processed, so their waits and the order of their steps are part of what is checked.
 */
#include "kit/settings/ProductSettingsWindow.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/appearance/ProductInterfaceSize.h"
#include "kit/appearance/ThemeManager.h"
#include "kit/settings/ProductSettings.h"
#include "kit/settings/ProductSettingsGroup.h"
#include "kit/settings/ProductSettingsView.h"
#include "kit/settings/ProductUpdatePane.h"
#include "platform/Preferences.h"

#include "FileWrites.h"
#include "WindowManagerWait.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

// GCC 12 warns falsely about copies of an empty std::optional<QString> here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

// Puts the style and the light palette in place before each test, because both belong to the whole
// application and an earlier test may have changed them.
struct SettingsWindowTest : ::testing::Test {
    void SetUp() override {
        ThemeManager::installStyle();
        QApplication::setPalette(ThemeManager::lightPalette());
    }

    // Must stay ahead of prefs, whose file lies in this directory: it is then created first and
    // removed last.
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    State<bool> automatic{true};
    // The host callbacks passed by make() write to these three through this, so a test can tell
    // which action ran and how often.
    int restored = 0;
    int checks = 0;
    QList<QUrl> opened;

    // Builds a host with one extra pane and a content builder for each pane that takes one. The
    // parameters vary what the update tests need: a known update state, and whether this build can
    // install updates at all.
    std::unique_ptr<ProductSettings> make(std::optional<ProductUpdateFallback> fallback = std::nullopt,
                                          bool available = true) {
        QList<ProductSettingsPane> extra{
            {QStringLiteral("exports"), QStringLiteral("채팅 PDF 및 저장"),
             QStringLiteral("doc.richtext.fill"),
             QStringLiteral("채팅 PDF에 표시할 이름과 파일을 저장할 폴더를 선택합니다."),
             QStringLiteral("이름 카카오톡 내보내기 다운로드 기본 저장 폴더 export PDF"), nullptr,
             [] { return new QLabel(QStringLiteral("내보내기 설정")); }}};
        return std::make_unique<ProductSettings>(
            prefs, QStringLiteral("Quillary"), QStringLiteral("quillary"), automatic.binding(), available,
            [this] { ++checks; }, std::move(fallback), QStringLiteral("화면 모드"),
            QStringLiteral("손쉬운 사용"), [this] { ++restored; }, extra,
            [] { return new QLabel(QStringLiteral("일반 설정")); },
            [] { return new QLabel(QStringLiteral("권한 설정")); },
            [this](const QUrl& url) {
                opened << url;
                return true;
            });
    }

    // Flattens the sidebar into a list in which "|" stands for a gap between groups, so one
    // comparison checks the rows, their order and the grouping.
    static QStringList sidebarTitles(const ProductSettingsView& view) {
        QStringList out;
        auto* model = view.sidebarModel();
        for (int i = 0; i < model->rowCount(); ++i) {
            const auto kind = static_cast<ProductSettingsSidebarModel::Kind>(
                model->index(i).data(ProductSettingsSidebarModel::KindRole).toInt());
            if (kind == ProductSettingsSidebarModel::Kind::gap)
                out << QStringLiteral("|");
            else
                out << model->index(i).data(Qt::DisplayRole).toString();
        }
        return out;
    }

    // Reads the title from the form now shown. The label is used without a null check, so this is
    // for views whose form has a title.
    static QString paneTitle(const ProductSettingsView& view) {
        return view.form()->findChild<QLabel*>(QStringLiteral("settings-pane-title"))->text();
    }
};

} // namespace

TEST_F(SettingsWindowTest, OneWindowMadeOnFirstUseAndBroughtBack) {
    auto settings = make();
    ProductSettingsWindow holder(prefs);
    EXPECT_FALSE(holder.window());
    // Counts runs of both content builders below; it must stay at 1 however often the window is
    // shown.
    int built = 0;
    holder.show(QStringLiteral("Quillary"), [&] {
        ++built;
        return new ProductSettingsView(*settings);
    });
    QMainWindow* window = holder.window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->objectName(), QStringLiteral("product-settings"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillary 설정"));
    EXPECT_TRUE(window->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(760, 680));
    // Centred on the screen when no frame was saved (up to the desktop's decorations, unknown before it
    // shows).
    const QPoint offCentre =
        window->frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    const QSize decorations = window->frameGeometry().size() - window->size();
    EXPECT_LE(std::abs(offCentre.x()), decorations.width() / 2 + 1);
    EXPECT_LE(std::abs(offCentre.y()), decorations.height() / 2 + 1);
    EXPECT_EQ(window->minimumSize(), QSize(700, 480));

    auto* view = qobject_cast<ProductSettingsView*>(window->centralWidget());
    ASSERT_TRUE(view);
    // Leaves a selected pane and a search text behind, to be found again after the window has been
    // closed and shown.
    settings->open(QStringLiteral("exports"));
    view->searchField()->setText(QStringLiteral("pdf"));

    // Closing hides; a later show brings back the same window and content, whatever it is given.
    window->close();
    EXPECT_FALSE(window->isVisible());
    // Puts the window in the minimized state, so the next show has to undo that as well as bring
    // the window up.
    window->showMinimized();
    holder.show(QStringLiteral("Other"), [&] {
        ++built;
        return new QLabel;
    });
    EXPECT_EQ(built, 1);
    EXPECT_EQ(holder.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillary 설정"));
    EXPECT_EQ(window->centralWidget(), view);
    EXPECT_EQ(paneTitle(*view), QStringLiteral("채팅 PDF 및 저장"));
    EXPECT_EQ(view->searchField()->text(), QStringLiteral("pdf"));

    // The interface size never reaches the settings window.
    const QSize natural = view->searchField()->sizeHint();
    // A size of 130 percent would enlarge the field's hint if the scale applied here.
    prefs.setValue(QStringLiteral("productInterfaceSizePercent"), 130);
    EXPECT_DOUBLE_EQ(interfaceScaleOf(view->searchField()), 1.0);
    EXPECT_EQ(view->searchField()->sizeHint(), natural);

    // The frame is kept under "Settings" and restored by the next window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // A size different from the default 760 by 680, so that the next window can have it only from
    // the stored frame.
    window->resize(820, 700);
    QCoreApplication::processEvents();
    window->close();
    ASSERT_TRUE(prefs.data(QStringLiteral("Settings")));
    // A second holder shares nothing with the first but the preferences.
    ProductSettingsWindow next(prefs);
    next.show(QStringLiteral("Quillary"), [] { return new QWidget; });
    EXPECT_EQ(next.window()->size(), QSize(820, 700));
}

namespace {

// The settings window's frame as the settings file gets it: each store of the frame is a write of the file.
struct FrameStoreTest : SettingsWindowTest {
    int stores = 0;
    // Initialized after stores, which the handler increments. The handler filters by key because
    // the signal reports changes to other preferences too.
    QMetaObject::Connection counting =
        QObject::connect(&prefs, &Preferences::changed, [this](const QString& key) {
            if (key == ProductSettingsWindow::frameKey)
                ++stores;
        });
    // prefs belongs to the base class and outlives this part of the object. Without the
    // disconnect, a late change would run the handler on a counter that is already gone.
    ~FrameStoreTest() override { QObject::disconnect(counting); }

    // Shown and up, placed by the window manager where there is one: a hand moves only a window it sees.
    static QMainWindow* show(ProductSettingsWindow& holder) {
        holder.show(QStringLiteral("Quillary"), [] { return new QWidget; });
        QMainWindow* window = holder.window();
        // An ASSERT macro can't be used in a function that returns a value, so a failed wait is
        // recorded and the helper carries on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        fixtures::waitUntilFramed(window);
        QCoreApplication::processEvents();
        return window;
    }

    // A drag with the mouse, and a resize at its end: an event for each step. The window gets them at once
    // and no timer can fire in between, however slow the machine.
    static void drag(QWidget* window) {
        // Read once, so that each step is measured from the same point and a position adjusted on
        // the way doesn't add up. The last move asks for 120 right and 80 down, and the five
        // resizes then add 20 by 10.
        const QPoint start = window->pos();
        for (int step = 1; step <= 40; ++step)
            window->move(start + QPoint(step * 3, step * 2));
        for (int step = 1; step <= 5; ++step)
            window->resize(window->size() + QSize(4, 2));
    }

    // Longer than the window takes to settle.
    static void leaveAlone() { QTest::qWait(ProductSettingsWindow::frameQuietMilliseconds * 2); }

    // Gives an empty array when no frame has been stored, so a comparison fails plainly instead of
    // reading an absent value.
    QByteArray stored() const { return prefs.data(ProductSettingsWindow::frameKey).value_or(QByteArray()); }
};

} // namespace

TEST_F(FrameStoreTest, StoredOnceTheWindowSettlesAndOnlyWhenItMoved) {
    ProductSettingsWindow holder(prefs);
    QMainWindow* window = show(holder);
    // Gives a store wrongly caused by opening the window time to show up before the count is read.
    leaveAlone();
    EXPECT_EQ(stores, 0);

    drag(window);
    // No events have been processed since the drag, so the quiet time can't have ended yet.
    EXPECT_EQ(stores, 0);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return stores > 0; }, ProductSettingsWindow::frameQuietMilliseconds * 10));
    leaveAlone();
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(stored(), window->saveGeometry());

    // Hidden, shown and hidden again without a move: nothing new.
    window->close();
    // The holder brings back its existing window, so this is a second showing and not a new
    // window.
    show(holder);
    leaveAlone();
    window->close();
    EXPECT_EQ(stores, 1);
}

TEST_F(FrameStoreTest, StillSettlingIsStoredOnceWhenTheWindowCloses) {
    QRect left;
    {
        // The inner scope destroys the holder before the last count, which shows that its end adds
        // no second store.
        ProductSettingsWindow holder(prefs);
        QMainWindow* window = show(holder);
        drag(window);
        // Taken before closing, as the place where the user left the window.
        left = window->geometry();
        // Closing must store at once, without waiting for the quiet time. The pause further down
        // then shows that the pending store doesn't follow as a second one.
        window->close();
        EXPECT_EQ(stores, 1);
        EXPECT_EQ(stored(), window->saveGeometry());
        leaveAlone();
        EXPECT_EQ(stores, 1);
    }
    EXPECT_EQ(stores, 1);
    // The next window comes where this one was left.
    ProductSettingsWindow next(prefs);
    EXPECT_EQ(show(next)->geometry(), left);
}

// However the application ends, a frame still settling reaches the file once, before the preferences go.
TEST_F(FrameStoreTest, StillSettlingIsStoredOnceWhenTheApplicationEnds) {
    // Each case leaves a freshly dragged window unsettled and then ends in its own way. The count
    // tells who stored the frame: 1 means it was done before the holder went, 0 means it is left
    // to the holder's destruction.
    struct Case {
        const char* what;
        std::function<void(ProductSettingsWindow&)> end;
        int storesBeforeTheHolderGoes;
    };
    const Case cases[] = {
        // The quit command and the termination signals end the event loop: stored as it ends, while every
        // window still stands.
        {"event loop ends",
         [](ProductSettingsWindow& holder) {
             // The drag has to happen inside the running loop. The exit follows in the same
             // callback, so the loop gets no chance to let the window settle first.
             QTimer::singleShot(0, [&] {
                 drag(holder.window());
                 QCoreApplication::exit(0);
             });
             QApplication::exec();
         },
         1},
        {"holder goes", [](ProductSettingsWindow& holder) { drag(holder.window()); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case stored, so that this window doesn't start from an old
        // frame. The counter is reset after the removal, which keeps a change reported by the
        // removal out of the count.
        prefs.remove(ProductSettingsWindow::frameKey);
        stores = 0;
        auto holder = std::make_unique<ProductSettingsWindow>(prefs);
        show(*holder);
        c.end(*holder);
        EXPECT_EQ(stores, c.storesBeforeTheHolderGoes);
        // Must be read while the holder still exists, since the window is reached through it.
        const QRect left = holder->window()->geometry();
        holder.reset();
        // One store in total for both cases: the destructor adds one after a plain drag and none
        // after the loop has already stored the frame.
        EXPECT_EQ(stores, 1);
        ProductSettingsWindow next(prefs);
        EXPECT_EQ(show(next)->geometry(), left);
    }
}

// Opening the settings window is no move of the user's, however the window manager and Qt place it as it
// shows: opened and closed, with no frame stored yet, it writes nothing. A drag once it is up writes once.
TEST_F(FrameStoreTest, OpeningAndClosingWritesNothingAndADragWritesOnce) {
    // A settings file of an earlier run: each write replaces it.
    prefs.setValue(ProductInterfaceSize::preferenceKey, 110);
    // Set up after the preference above, so that the counts are about what the window does. It
    // watches the file itself, while stores counts the change signals.
    fixtures::FileWrites writes(prefs.fileName());
    ProductSettingsWindow holder(prefs);
    // The first round creates the window and the second shows the same one again, since placing it
    // may go differently each time.
    for (const char* opening : {"first", "again"}) {
        SCOPED_TRACE(opening);
        QMainWindow* window = show(holder);
        leaveAlone();
        window->close();
        // A second pause after closing, so that a delayed store would be caught too.
        leaveAlone();
        EXPECT_EQ(writes.take(), 0);
        EXPECT_EQ(stores, 0);
    }
    EXPECT_FALSE(prefs.data(ProductSettingsWindow::frameKey));

    QMainWindow* window = show(holder);
    drag(window);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return stores > 0; }, ProductSettingsWindow::frameQuietMilliseconds * 10));
    leaveAlone();
    // The frame was already stored when the window settled, so this close must not write it again.
    window->close();
    EXPECT_EQ(writes.take(), 1);
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(stored(), window->saveGeometry());
}

TEST_F(SettingsWindowTest, SidebarListsGroupsAndFollowsTheSearch) {
    auto settings = make();
    ProductSettingsView view(*settings);
    EXPECT_EQ(view.searchField()->placeholderText(), QStringLiteral("검색"));
    // The first row stands for the application, and the gaps separate it and the three groups from
    // each other.
    EXPECT_EQ(sidebarTitles(view), (QStringList{"Quillary", "|", "일반", "업데이트", "|", "권한",
                                                "채팅 PDF 및 저장", "|", "개발자 정보"}));
    // White space only: not searching.
    view.searchField()->setText(QStringLiteral("   "));
    EXPECT_EQ(sidebarTitles(view).first(), QStringLiteral("Quillary"));
    // Hyphens only: searching, every pane listed, no application row, no "no results".
    view.searchField()->setText(QStringLiteral("--"));
    EXPECT_EQ(sidebarTitles(view),
              (QStringList{"일반", "업데이트", "|", "권한", "채팅 PDF 및 저장", "|", "개발자 정보"}));
    view.searchField()->setText(QStringLiteral("글자"));
    // Groups without a match disappear together with their gaps, leaving a single row.
    EXPECT_EQ(sidebarTitles(view), QStringList{"일반"});
    view.searchField()->setText(QStringLiteral("없는말"));
    EXPECT_EQ(sidebarTitles(view), QStringList{"검색 결과 없음"});
    EXPECT_EQ(settings->query(), QStringLiteral("없는말"));
    view.searchField()->clear();

    // A click on a row opens its pane; the application row opens "updates".
    const int developer = view.sidebarModel()->rowOf(QStringLiteral("developer"));
    // Rows have usable positions once the view is shown and laid out, and the click below needs
    // the centre of a row.
    view.show();
    QCoreApplication::processEvents();
    QTest::mouseClick(view.sidebar()->viewport(), Qt::LeftButton, {},
                      view.sidebar()->visualRect(view.sidebarModel()->index(developer)).center());
    EXPECT_EQ(settings->selection(), QStringLiteral("developer"));
    EXPECT_EQ(paneTitle(view), QStringLiteral("개발자 정보"));
    QTest::mouseClick(view.sidebar()->viewport(), Qt::LeftButton, {},
                      view.sidebar()->visualRect(view.sidebarModel()->index(0)).center());
    EXPECT_EQ(settings->selection(), QStringLiteral("updates"));
    EXPECT_EQ(view.sidebar()->width(), 220 - 20);
}

TEST_F(SettingsWindowTest, UpdateRowAndBadgesFollowTheKnownRelease) {
    // Builds a new view for each call, so the rows reflect the model's state at that moment, and
    // returns the titles of the rows that carry a badge.
    const auto badges = [&](ProductSettings& settings) {
        ProductSettingsView view(settings);
        QStringList out;
        for (int i = 0; i < view.sidebarModel()->rowCount(); ++i)
            if (view.sidebarModel()->index(i).data(ProductSettingsSidebarModel::BadgeRole).toBool())
                out << view.sidebarModel()->index(i).data().toString();
        return out;
    };
    // Carries a newer release, "2.0", and no check action. Nothing is looked up over a network.
    const ProductUpdateFallback known(false, QString(), QStringLiteral("2.0"), std::nullopt, std::nullopt,
                                      nullptr);
    auto none = make();
    EXPECT_EQ(badges(*none), QStringList{});
    auto found = make(known);
    // The application row changes its text to announce the update, and the row of the updates pane
    // is marked as well.
    EXPECT_EQ(badges(*found), (QStringList{"새 업데이트 있음", "업데이트"}));
    // A search removes the application row, which leaves one badge.
    found->setQuery(QStringLiteral("업데"));
    EXPECT_EQ(badges(*found), QStringList{"업데이트"});
    // The same release is known, but this build can't install updates, so no row is marked.
    auto unavailable = make(known, false);
    EXPECT_EQ(badges(*unavailable), QStringList{});
}

TEST_F(SettingsWindowTest, HistoryButtonsShortcutsAndRestore) {
    auto settings = make();
    QMainWindow window;
    auto* view = new ProductSettingsView(*settings);
    // The window takes ownership of the view. As the model is declared before the window, the view
    // is destroyed before the model it refers to.
    window.setCentralWidget(view);
    window.show();
    // Window shortcuts react in the active window, so it is activated before the key clicks below.
    QApplication::setActiveWindow(&window);
    EXPECT_FALSE(view->backButton()->isEnabled());
    EXPECT_FALSE(view->forwardButton()->isEnabled());
    EXPECT_EQ(view->backButton()->toolTip(), QStringLiteral("뒤로"));
    EXPECT_EQ(view->forwardButton()->toolTip(), QStringLiteral("앞으로"));

    // The general pane has the restore section; its button runs the host's action only.
    ASSERT_TRUE(view->restoreButton());
    EXPECT_EQ(view->restoreButton()->text(), QStringLiteral("기본값으로 복원"));
    view->restoreButton()->click();
    EXPECT_EQ(restored, 1);
    EXPECT_TRUE(view->form()->findChild<QWidget*>(QStringLiteral("interface-size")));
    // A group may have no header, in which case header() is null, so just the titled groups are
    // collected.
    QStringList groupHeaders;
    for (const ProductSettingsGroup* group : view->form()->findChildren<ProductSettingsGroup*>())
        if (group->header())
            groupHeaders << group->header()->text();
    EXPECT_EQ(groupHeaders, QStringList{"글자 크기"});
    EXPECT_TRUE(view->form()->findChild<QLabel*>(QStringLiteral("settings-pane-summary")));

    settings->open(QStringLiteral("developer"));
    // This pane has neither a restore action nor a summary, and the form leaves out both widgets
    // instead of showing them empty.
    EXPECT_FALSE(view->restoreButton());
    EXPECT_FALSE(view->form()->findChild<QLabel*>(QStringLiteral("settings-pane-summary")));
    EXPECT_TRUE(view->backButton()->isEnabled());
    // The history holds "general" behind "developer", so the left bracket goes back to it and the
    // right bracket returns.
    QTest::keyClick(&window, Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(settings->selection(), QStringLiteral("general"));
    EXPECT_TRUE(view->forwardButton()->isEnabled());
    QTest::keyClick(&window, Qt::Key_BracketRight, Qt::ControlModifier);
    EXPECT_EQ(settings->selection(), QStringLiteral("developer"));
    view->backButton()->click();
    EXPECT_EQ(paneTitle(*view), QStringLiteral("일반"));

    // A stale selection shows "general" without building its form again.
    QPointer<QWidget> form = view->form();
    settings->open(QStringLiteral("gone"));
    EXPECT_EQ(view->form(), form.data());
    settings->open(QStringLiteral("updates"));
    // No events are processed in between, so the old form has to be gone by the time open()
    // returns.
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(view->sidebar()->currentIndex().row(), view->sidebarModel()->rowOf(QStringLiteral("updates")));
}

TEST_F(SettingsWindowTest, UpdatesPaneControls) {
    auto settings = make();
    // Opened before the view exists, so the first form the view builds is already the updates
    // pane.
    settings->open(QStringLiteral("updates"));
    ProductSettingsView view(*settings);
    auto* toggle = view.form()->findChild<QCheckBox*>(QStringLiteral("automatic-update-checks"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(), QStringLiteral("새 버전 자동 알림"));
    EXPECT_TRUE(toggle->isChecked());
    // The click goes through the binding into the fixture's own state, and the detail text checked
    // below has to follow at once.
    toggle->click();
    EXPECT_FALSE(automatic.value());
    auto* pane = view.form()->findChild<ProductUpdatePane*>();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->statusTitle()->text(), QStringLiteral("새 버전 확인"));
    EXPECT_EQ(pane->statusDetail()->text(), QStringLiteral("자동 확인이 꺼져 있습니다."));
    // Shown when the application version is empty, which is why tests that set the version clear
    // it again.
    EXPECT_EQ(pane->installedVersion()->text(), QStringLiteral("개발 빌드"));
    // The button is found by its visible text.
    QPushButton* check = nullptr;
    for (auto* button : view.form()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("지금 확인"))
            check = button;
    ASSERT_TRUE(check);
    // Without a fallback from the host, the button runs the check callback given to the model.
    check->click();
    EXPECT_EQ(checks, 1);

    auto unavailable = make(std::nullopt, false);
    unavailable->open(QStringLiteral("updates"));
    ProductSettingsView other(*unavailable);
    // The switch is still present in a build that can't install updates, but it is disabled.
    EXPECT_FALSE(other.form()->findChild<QCheckBox*>(QStringLiteral("automatic-update-checks"))->isEnabled());
    EXPECT_EQ(other.form()->findChild<ProductUpdatePane*>()->statusTitle()->text(),
              QStringLiteral("이 빌드에서 업데이트를 설치할 수 없어요"));
}

TEST_F(SettingsWindowTest, UpdatesPaneFromTheHostsFallback) {
    int fallbackChecks = 0;
    // The detail line is made from the given time: a Tuesday at 15:07 is shown as (화) 오후 3:07. No
    // release is passed, so the status title is the host's own text.
    const ProductUpdateFallback fallback(false, QStringLiteral("최신 버전을 사용 중이에요"), std::nullopt,
                                         std::nullopt, QDateTime(QDate(2026, 12, 15), QTime(15, 7), Qt::UTC),
                                         [&] { ++fallbackChecks; });
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.0"));
    auto settings = make(fallback);
    settings->open(QStringLiteral("updates"));
    ProductSettingsView view(*settings);
    // Cleared as soon as the view is built. The version expected below must therefore have been
    // read during construction, and the process-wide value doesn't stay behind if a check fails.
    QCoreApplication::setApplicationVersion(QString());
    auto* pane = view.form()->findChild<ProductUpdatePane*>();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->statusTitle()->text(), QStringLiteral("최신 버전을 사용 중이에요"));
    EXPECT_EQ(pane->statusDetail()->text(), QStringLiteral("마지막 확인 (화) 오후 3:07"));
    EXPECT_EQ(pane->installedVersion()->text(), QStringLiteral("Quillary 1.2.0"));
    for (auto* button : view.form()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("지금 확인"))
            button->click();
    // The fallback's own action replaces the model's check callback, so one counter moves and the
    // other stays at 0.
    EXPECT_EQ(fallbackChecks, 1);
    EXPECT_EQ(checks, 0);
}

TEST_F(SettingsWindowTest, ScreenshotsInLightAndDark) {
    auto settings = make();
    ThemeManager theme;
    ProductSettingsWindow holder(prefs);
    // The model is declared before the holder, so it outlives the view made here.
    holder.show(QStringLiteral("Quillary"), [&] { return new ProductSettingsView(*settings); });
    QMainWindow* window = holder.window();
    QCoreApplication::processEvents();

    // Events are processed between the switch and the grab so that the widgets take on the new
    // palette before they are drawn.
    const auto shot = [&](ProductAppearance mode) {
        theme.setAppearance(mode);
        QCoreApplication::processEvents();
        return window->grab().toImage();
    };
    const QImage light = shot(ProductAppearance::light);
    const QImage dark = shot(ProductAppearance::dark);
    // The appearance applies to the whole application, so the test goes back to light before a
    // failed assertion could end it.
    theme.setAppearance(ProductAppearance::light);
    // An image as large as the window in logical pixels means a pixel ratio of 1, so widget
    // coordinates can be used directly as pixel positions below.
    ASSERT_EQ(light.size(), QSize(760, 680));
    // The detail area's background follows the scheme.
    const QPoint corner(700, 660);
    // Lightness runs from 0 to 255. The wide distance between the two limits lets the exact
    // colours change without breaking the test.
    EXPECT_GT(QColor(light.pixel(corner)).lightness(), 180);
    EXPECT_LT(QColor(dark.pixel(corner)).lightness(), 80);

    // The pane shows: its title is drawn in the middle of the detail column.
    auto* view = qobject_cast<ProductSettingsView*>(window->centralWidget());
    QLabel* title = view->form()->findChild<QLabel*>(QStringLiteral("settings-pane-title"));
    // The image covers the whole window, so the label's position is translated from its parent's
    // coordinates to the window's.
    const QRect titleRect(title->mapTo(window, QPoint(0, 0)), title->size());
    // Counts dark pixels within the title's area of the light image. Its background is light, so
    // they come from drawn text, and an empty label would leave the count near zero.
    int ink = 0;
    for (int y = titleRect.top(); y < titleRect.bottom(); ++y)
        for (int x = titleRect.left(); x < titleRect.right(); ++x)
            if (QColor(light.pixel(x, y)).lightness() < 100)
                ++ink;
    EXPECT_GT(ink, 50);
}
