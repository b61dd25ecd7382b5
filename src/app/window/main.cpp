// The program entry: the application on the demo messenger of the simulated desktop.
#include "platform/Clock.h"
#include "platform/OsServices.h"
#include "platform/Preferences.h"
#include "platform/SingleInstance.h"
#include "platform/WorkerPools.h"
#include "platform/sim/DemoAccount.h"
#include "platform/sim/DemoPermission.h"
#include "platform/sim/SimDesktop.h"
#include "window/EndToEndProbe.h"
#include "window/QuillaryApp.h"
#include "window/TerminationSignals.h"

#include <QApplication>

#include <cstdlib>

namespace {

// How long a quit waits for the background jobs it cancelled to undo their work (a PDF export removes its
// temporary folder and its copies); a job that cannot stop by then is left to the end of the process, and
// the next start removes what it leaves.
constexpr int cleanUpMilliseconds = 500;

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QuillaryApp::setUpApplication();
    // One application per user and settings file: a second start brings the running one's window to the
    // front and ends before it reads or writes anything.
    SingleInstance instance(Preferences::standardFile());
    switch (instance.claim()) {
    case SingleInstance::Claim::first:
        break;
    case SingleInstance::Claim::handedOver:
        return 0;
    case SingleInstance::Claim::unanswered:
        return 1;
    }

    int code = 0;
    {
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
        // A session that ends (logout, shutdown, kill) quits as the quit command does.
        TerminationSignals terminations;
        QObject::connect(&terminations, &TerminationSignals::received, &app, &QuillaryApp::quit);
        QObject::connect(&instance, &SingleInstance::activationRequested, &app, &QuillaryApp::bringToFront);
        endToEndProbe::install(app, permission);
        app.show();
        code = QApplication::exec();
        // Leaving the scope closes every window; the jobs they started are cancelled as they go, and the
        // preferences are written.
    }
    if (!workerPools::waitForDone(QDeadlineTimer(cleanUpMilliseconds)))
        std::_Exit(code);
    return code;
}
