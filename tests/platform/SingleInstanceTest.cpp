#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Claim = SingleInstance::Claim;

// Sets an environment variable, or unsets it for none, until the end of the scope.
class Variable {
public:
    Variable(const char* name, const std::optional<QString>& value) : name(name), before(qgetenv(name)) {
        had = qEnvironmentVariableIsSet(name);
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
    }
    ~Variable() {
        if (had)
            qputenv(name, before);
        else
            qunsetenv(name);
    }

private:
    const char* name;
    QByteArray before;
    bool had = false;
};

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// The lock and the socket lie in a folder only the user can enter: the runtime folder's "quillary", made or
// tightened to 0700, or, where that cannot be trusted, is missing or would give a socket a path too long for
// its address, "quillary-<uid>" in the temporary folder.
TEST(SingleInstanceTest, TheLockAndTheSocketLieInAFolderOnlyTheUserCanEnter) {
    const QString runtime = QStringLiteral("runtime");
    struct Case {
        const char* what;
        std::optional<QString> runtime; // below the test's folder
        std::function<void(const QString& inRuntime)> before;
        bool inRuntime;
    };
    std::vector<Case> cases = {
        {"made in the runtime folder", runtime, {}, true},
        {"one of the user's own left open: tightened", runtime,
         [](const QString& at) {
             ASSERT_TRUE(QDir().mkdir(at));
             ASSERT_EQ(::chmod(QFile::encodeName(at).constData(), 0755), 0);
         },
         true},
        {"a link in its place", runtime,
         [](const QString& at) { ASSERT_TRUE(QFile::link(QFileInfo(at).absolutePath() + "/../open", at)); },
         false},
        {"a file in its place", runtime, [](const QString& at) { QFile(at).open(QIODevice::WriteOnly); },
         false},
        {"no runtime folder", std::nullopt, {}, false},
        {"a runtime folder with a long path",
         runtime + QLatin1Char('/') + QString(100, QLatin1Char('r')),
         {},
         false},
    };
    // Only root can give a folder to another user.
    if (::geteuid() == 0)
        cases.push_back({"another user's", runtime,
                         [](const QString& at) {
                             ASSERT_TRUE(QDir().mkdir(at));
                             ASSERT_EQ(::chown(QFile::encodeName(at).constData(), 65534, 65534), 0);
                         },
                         false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString runtimeFolder = dir.filePath(c.runtime.value_or(runtime));
        ASSERT_TRUE(QDir().mkpath(runtimeFolder) && QDir().mkpath(dir.filePath("open")) &&
                    QDir().mkpath(dir.filePath("tmp")));
        const QString inRuntime = runtimeFolder + QStringLiteral("/quillary");
        const QString inTemporary = dir.filePath("tmp/quillary-") + QString::number(::geteuid());
        if (c.before)
            c.before(inRuntime);
        const Variable runtimeVariable("XDG_RUNTIME_DIR",
                                       c.runtime ? std::optional(runtimeFolder) : std::nullopt);
        const Variable temporary("TMPDIR", dir.filePath("tmp"));
        SingleInstance instance(dir.filePath("Quillary.conf"));
        const QString expected = c.inRuntime ? inRuntime : inTemporary;
        EXPECT_EQ(instance.folder(), expected);
        EXPECT_TRUE(S_ISDIR(modeOf(expected)));
        EXPECT_EQ(modeOf(expected) & 0777, 0700u);
        EXPECT_EQ(instance.claim(1s), Claim::first);
        EXPECT_TRUE(QFileInfo(instance.socketPath()).exists());
        EXPECT_EQ(QFileInfo(instance.socketPath()).absolutePath(), expected);
        EXPECT_TRUE(QDir(dir.filePath("open")).isEmpty());
    }
}

// A later start on the same settings asks the running one to come to the front, once; while the running one
// does not answer (busy, its event loop not turning), the later start gives up when its patience ends. A
// start on other settings is another application.
TEST(SingleInstanceTest, ALaterStartHandsOverToTheRunningOneOrSaysItDidNotAnswer) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("runtime")));
    const Variable runtime("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    const QString settings = dir.filePath("config/Quillary/Quillary.conf");
    SingleInstance running(settings);
    ASSERT_EQ(running.claim(1s), Claim::first);
    int asked = 0;
    QObject::connect(&running, &SingleInstance::activationRequested, [&] { ++asked; });

    SingleInstance busy(settings);
    EXPECT_EQ(busy.claim(300ms), Claim::unanswered);
    EXPECT_EQ(asked, 0);

    std::optional<Claim> later;
    std::thread start([&] { later = SingleInstance(settings).claim(60s); });
    QDeadlineTimer hang(60000);
    while (!later && !hang.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    start.join();
    EXPECT_EQ(later, Claim::handedOver);
    // The busy start's question came through too, once the running one could answer.
    EXPECT_EQ(asked, 2);

    SingleInstance other(dir.filePath("elsewhere/Quillary.conf"));
    EXPECT_EQ(other.claim(1s), Claim::first);
}

} // namespace
