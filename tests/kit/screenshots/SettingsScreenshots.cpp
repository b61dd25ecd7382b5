// Shows the settings window offscreen with sample pages and writes one PNG per pane and scheme.
#include "FakeUpdater.h"
#include "kit/appearance/ProductAppearancePicker.h"
#include "kit/appearance/ProductInterfaceScale.h"
#include "kit/appearance/ProductInterfaceSize.h"
#include "kit/appearance/ThemeManager.h"
#include "kit/controls/ProductSetupViews.h"
#include "kit/controls/ProductSymbol.h"
#include "kit/settings/ProductSettings.h"
#include "kit/settings/ProductSettingsGroup.h"
#include "kit/settings/ProductSettingsView.h"
#include "kit/settings/ProductSettingsWindow.h"
#include "platform/Preferences.h"
#include "updater/ProductUpdateStatus.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>

// Runs in one pass: the panes in both schemes, the updater states, the extreme sizes, then a
// separate scaled window. Preferences, theme and the settings window are shared throughout, so
// each stage starts from what the one before it left set.
int main(int argc, char** argv) {
    // The platform plugin is picked while QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment is kept, which lets a run use a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillary"));
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    // The first argument names the output folder. Without one, the pictures go to "screenshots"
    // under the current directory, and missing parent folders are created as well.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);
    QApplication::setWindowIcon(
        productSymbol::icon(QStringLiteral("text.bubble.fill"), QColor(0xF4, 0xC7, 0x70)));

    // Declared before the preferences so that it is destroyed after them: the folder holding
    // prefs.ini must exist for as long as they do.
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    ThemeManager theme;
    State<bool> automatic(true);
    const QString appearanceKey = QStringLiteral("appearanceMode");

    const AppearancePreviewColors light{QColor(0xF1, 0xF1, 0xF3), QColor(0xFC, 0xFC, 0xFC),
                                        QColor(0x24, 0x24, 0x26), QColor(0xDE, 0xDE, 0xE0),
                                        QColor(0xF4, 0xC7, 0x70)};
    const AppearancePreviewColors dark{QColor(0x1C, 0x1C, 0x1E), QColor(0x23, 0x23, 0x25),
                                       QColor(0xF2, 0xF2, 0xF3), QColor(0x41, 0x41, 0x44),
                                       QColor(0xF4, 0xC7, 0x70)};
    // A factory rather than a widget: each call builds a new group. It captures prefs and both
    // colour sets by reference, so they must outlive the settings object that is given this
    // factory.
    auto general = [&]() -> QWidget* {
        return new ProductSettingsGroup(
            std::nullopt,
            new ProductAppearancePicker(ProductAppearance::stored(prefs, appearanceKey), light, dark));
    };
    auto permissions = [&]() -> QWidget* {
        auto* status = new ProductSettingsStatus(QStringLiteral("허용 필요"),
                                                 ProductSettingsStatus::State::needsAttention);
        auto* button = new QPushButton(QStringLiteral("시스템 설정 열기"));
        return new ProductSettingsGroup(
            std::nullopt,
            new PermissionGuide(QStringLiteral("손쉬운 사용"),
                                QStringLiteral("카카오톡에서 채팅방을 찾고 대화를 TXT로 저장할 때 사용해요."),
                                status, button));
    };
    QList<ProductSettingsPane> extra{
        {QStringLiteral("exports"), QStringLiteral("채팅 PDF 및 저장"), QStringLiteral("doc.richtext.fill"),
         QStringLiteral("채팅 PDF에 표시할 이름과 파일을 저장할 폴더를 선택합니다."),
         QStringLiteral("이름 카카오톡 내보내기 다운로드 기본 저장 폴더 export PDF"), nullptr, [] {
             return static_cast<QWidget*>(new ProductSettingsGroup(
                 QStringLiteral("기본 저장 폴더"),
                 new SaveFolderControls(
                     QDir::homePath() + QStringLiteral("/Downloads"), [] {}, [] {})));
         }}};
    // The updates pane's states come from an updater the program drives itself.
    ProductUpdateStatus updates(ProductUpdateStatus::NotesSource{});
    // Shares the preferences with the settings. Its checks end only when the program calls one of
    // the finish functions, so each updater state can be held for as long as a picture takes.
    FakeUpdater updater(prefs);
    ProductSettings settings(
        prefs, QStringLiteral("Quillary"), QStringLiteral("quillary"), automatic.binding(), true, [] {},
        std::nullopt, QStringLiteral("화면 모드 시스템 라이트 다크 appearance theme"),
        QStringLiteral("손쉬운 사용 카카오톡 TXT 자동화"),
        [&] { prefs.setValue(appearanceKey, QStringLiteral("system")); }, extra, general, permissions,
        [](const QUrl&) { return false; }, &updates);

    // This one window is reused for the settings pictures. Panes are switched through
    // settings.open, and the view itself is built once by the factory passed to show.
    ProductSettingsWindow holder(prefs);
    holder.show(QStringLiteral("Quillary"), [&] { return new ProductSettingsView(settings); });
    QTextStream console(stdout);

    // Every symbol of the table, on both schemes.
    const QStringList& symbols = productSymbol::names();
    // Each symbol gets a cell 56 wide, a 40 pixel drawing with 8 on either side, in two rows 60
    // high. Ten symbols would make a sheet of 560 by 120, with the third one starting at x = 2 *
    // 56 + 8 = 120.
    QImage sheet(symbols.size() * 56, 120, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // sheet is saved.
        QPainter p(&sheet);
        p.fillRect(QRect(0, 60, sheet.width(), 60), QColor(0x2A, 0x2A, 0x2D));
        for (qsizetype i = 0; i < symbols.size(); ++i) {
            productSymbol::paint(p, QRectF(i * 56 + 8, 8, 40, 40), symbols[i], Qt::black);
            // The dark row repeats the light one 60 pixels lower, hence y = 68 instead of 8.
            productSymbol::paint(p, QRectF(i * 56 + 8, 68, 40, 40), symbols[i], QColor(0x74, 0xEB, 0xB8));
        }
    }
    sheet.save(QDir(out).filePath(QStringLiteral("symbols.png")));
    console << QDir(out).filePath(QStringLiteral("symbols.png")) << '\n';
    // Five panes in two schemes give ten files, and the dark scheme is the one left set
    // afterwards.
    for (const QString& pane :
         {QStringLiteral("general"), QStringLiteral("updates"), QStringLiteral("permissions"),
          QStringLiteral("exports"), QStringLiteral("developer")}) {
        settings.open(pane);
        for (ProductAppearance mode : {ProductAppearance::light, ProductAppearance::dark}) {
            // The stored mode and the theme are set together so that the picker's choice agrees
            // with the colours around it. Events are then processed, since pending layout and
            // repaint work would otherwise be missing from the picture.
            prefs.setValue(appearanceKey, mode.rawValue());
            theme.setAppearance(mode);
            QCoreApplication::processEvents();
            const QString file =
                QDir(out).filePath(QStringLiteral("settings-%1-%2.png").arg(pane, mode.rawValue()));
            holder.window()->grab().save(file);
            console << file << '\n';
        }
    }

    // The updates pane while checking, up to date, after a failed check and with a release and its notes.
    updater.running = true;
    updates.observe(updater);
    // The loop above ended on the developer pane. The updates pane opened here stays open for all
    // the state pictures below.
    settings.open(QStringLiteral("general"));
    settings.open(QStringLiteral("updates"));
    upd::FeedItem release;
    release.versionString = release.displayVersionString = QStringLiteral("0.2.0");
    // The notes hold a heading, a list, bold text and a code span, so the picture shows how each
    // kind of Markdown comes out.
    release.itemDescription = QStringLiteral("## 새 기능\n- 채팅 PDF에 **파일 링크**를 넣습니다.\n"
                                             "- 사진을 보낸 순서대로 놓습니다.\n## 고친 점\n"
                                             "- 긴 방 이름이 잘리던 문제 (`TXT` 저장)");
    release.releaseNotesURL = QUrl(QStringLiteral("https://example.invalid/quillary/updates/0.2.0.html"));
    // The order matters: "checking" leaves a check open and "uptodate" finishes that same one. The
    // last two each start a check of their own before ending it, so they don't depend on an open
    // check.
    const std::pair<QString, std::function<void()>> states[] = {
        {QStringLiteral("checking"), [&] { updates.check(); }},
        {QStringLiteral("uptodate"), [&] { updater.finishNone(); }},
        {QStringLiteral("error"),
         [&] {
             updates.check();
             updater.finishFailed();
         }},
        {QStringLiteral("release"),
         [&] {
             updates.check();
             updater.finishFound(release);
         }},
    };
    for (const auto& [state, reach] : states) {
        // The state is reached once and then pictured in both schemes, so switching the scheme
        // must not disturb it.
        reach();
        for (ProductAppearance mode : {ProductAppearance::light, ProductAppearance::dark}) {
            prefs.setValue(appearanceKey, mode.rawValue());
            theme.setAppearance(mode);
            // With no event loop running, processEvents does not deliver deferred deletions.
            // Sending them explicitly removes widgets released with deleteLater before the picture
            // is taken.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            const QString file =
                QDir(out).filePath(QStringLiteral("settings-updates-%1-%2.png").arg(state, mode.rawValue()));
            holder.window()->grab().save(file);
            console << file << '\n';
        }
    }

    // The size control's preview at the smallest and largest sizes (the settings window itself stays).
    settings.open(QStringLiteral("general"));
    // The scheme is not set again here, so both pictures are in the dark one left by the loop
    // above.
    for (int percent : {80, 130}) {
        prefs.setValue(ProductInterfaceSize::preferenceKey, percent);
        QCoreApplication::processEvents();
        const QString file = QDir(out).filePath(QStringLiteral("settings-general-size-%1.png").arg(percent));
        holder.window()->grab().save(file);
        console << file << '\n';
    }

    // A scaled window at three interface sizes: text, controls and spacing grow together.
    theme.setAppearance(ProductAppearance::light);
    QWidget sample;
    sample.setWindowTitle(QStringLiteral("Quillary"));
    // The layout belongs to the sample window, and widgets added to it become the window's
    // children, so they are deleted with it at the end of main.
    auto* column = new QVBoxLayout(&sample);
    column->addWidget(new ProductSetupHeader(QStringLiteral("내 이름 설정"),
                                             QStringLiteral("카카오톡에 표시되는 이름을 입력해 주세요."),
                                             QStringLiteral("text.bubble.fill"), true));
    auto* status =
        new ProductSettingsStatus(QStringLiteral("허용 필요"), ProductSettingsStatus::State::needsAttention);
    column->addWidget(
        new PermissionGuide(QStringLiteral("손쉬운 사용"),
                            QStringLiteral("카카오톡에서 채팅방을 찾고 대화를 TXT로 저장할 때 사용해요."),
                            status, new QPushButton(QStringLiteral("시스템 설정 열기"))));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLineEdit(QStringLiteral("채팅방 이름")));
    row->addWidget(new ProductSettingsButton(QStringLiteral("Quillary"), std::nullopt, [] {}));
    column->addLayout(row);
    // Takes up spare height below the row, so the controls stay together at the top.
    column->addStretch(1);
    // The size preference is still 130 from the loop above, so that is the value stored when the
    // window is first shown. The loop below changes only the preference and the window's outer
    // size, and sets no font or spacing itself.
    productInterfaceScale(&sample, prefs);
    sample.show();
    for (int percent : {80, 100, 130}) {
        prefs.setValue(ProductInterfaceSize::preferenceKey, percent);
        // The width is at least 520 while the height follows the contents: a hint of 480 by 300
        // becomes 520 by 300, and one of 610 by 380 stays as it is.
        sample.resize(sample.sizeHint().expandedTo(QSize(520, 10)));
        QCoreApplication::processEvents();
        const QString file = QDir(out).filePath(QStringLiteral("scaled-window-%1.png").arg(percent));
        sample.grab().save(file);
        console << file << '\n';
    }
    // The application's event loop is never entered. Events are handled only where the code above
    // asks for it, so the program ends by itself after the last picture.
    return 0;
}
