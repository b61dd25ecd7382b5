// The program entry: the application on the demo messenger of the simulated desktop.
#include "platform/Clock.h"
#include "platform/OsServices.h"
#include "platform/Preferences.h"
#include "platform/sim/DemoAccount.h"
#include "platform/sim/DemoPermission.h"
#include "platform/sim/SimDesktop.h"
#include "rooms/RoomBoard.h"
#include "setup/OwnNameSetup.h"
#include "window/QuillaryApp.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// A session that ends (logout, shutdown, kill) closes the main window the way the user would, so the
// application quits through its ordinary path.
void closeOnTerminate(QMainWindow* window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
        window->close();
    });
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// For the end-to-end test only: names the main window's content in the file QUILLARY_TEST_PROBE names.
void reportContent(QuillaryApp& app) {
    const QString probe = qEnvironmentVariable("QUILLARY_TEST_PROBE");
    if (probe.isEmpty())
        return;
    const auto write = [&app, probe] {
        QFile file(probe);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write((app.board() ? app.board()->objectName() : app.setup()->objectName()).toUtf8() + '\n');
    };
    QObject::connect(&app, &QuillaryApp::contentChanged, &app, write);
    write();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QuillaryApp::setUpApplication();

    RealClock clock;
    const os::Services services = os::Services::system();
    sim::DemoAccount account(sim::DemoAccount::defaultFolder());
    sim::SimDesktop desktop(clock, services, account.load());
    sim::DemoPermission permission(desktop, account);

    Preferences preferences;
    QuillaryApp::Environment environment;
    environment.preferences = &preferences;
    environment.downloads = services.downloads;
    environment.isTrusted = [&desktop] { return desktop.isProcessTrusted(); };
    environment.platform = KakaoPlatform::of(desktop, clock, services);
    QuillaryApp app(std::move(environment));
    closeOnTerminate(app.mainWindow());
    reportContent(app);
    app.show();
    return QApplication::exec();
}
