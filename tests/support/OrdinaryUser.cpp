#include "OrdinaryUser.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fixtures {

namespace {

const char* const user = "nobody";
// Set for the child: a child that is root after all fails rather than start another.
const char* const childMarker = "QUILLARY_ORDINARY_USER_RUN";
// Far above what any case takes and below a test's own time-out, so that a child that hangs is reported here,
// with its output, instead of the whole test being cut off.
constexpr int childLimitMilliseconds = 240000;

QString currentTest() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        return {};
    return QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
}

// The first entry on the way to `path` that a user who is neither its owner nor in its group cannot pass: a
// folder above it without search permission for others, or `path` itself without all of `need`. Empty when
// the way is open.
QString closedToOthers(const QString& path, mode_t need) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString at;
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i <= parts.size(); ++i) {
        if (i > 0)
            at += QLatin1Char('/') + parts[i - 1];
        const QString entry = at.isEmpty() ? QStringLiteral("/") : at;
        struct stat st {};
        if (::stat(QFile::encodeName(entry).constData(), &st) != 0)
            return entry;
        const mode_t wanted = i == parts.size() ? need : S_IXOTH;
        if ((st.st_mode & wanted) != wanted)
            return entry;
    }
    return {};
}

// A folder that the user owns, holding its home, temporary and runtime folders; removed (by root) at the end.
class UserFolder {
public:
    UserFolder(uid_t uid, gid_t gid)
        : dir((closedToOthers(QDir::tempPath(), S_IXOTH).isEmpty() ? QDir::tempPath()
                                                                   : QStringLiteral("/tmp")) +
              QStringLiteral("/quillary-nobody-XXXXXX")) {
        if (!dir.isValid())
            return;
        ok = give(dir.path(), uid, gid);
        for (const char* name : {"home", "tmp", "runtime"}) {
            const QString path = filePath(name);
            ok = ok && QDir().mkpath(path) && give(path, uid, gid);
        }
    }

    bool isValid() const { return ok; }
    QString path() const { return dir.path(); }
    QString filePath(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

private:
    static bool give(const QString& path, uid_t uid, gid_t gid) {
        const QByteArray p = QFile::encodeName(path);
        return ::lchown(p.constData(), uid, gid) == 0 && ::chmod(p.constData(), 0700) == 0;
    }

    QTemporaryDir dir;
    bool ok = false;
};

} // namespace

bool rerunAsOrdinaryUser(const QString& test) {
    if (::geteuid() != 0)
        return false;
    if (qEnvironmentVariableIsSet(childMarker)) {
        ADD_FAILURE() << "the run as " << user << " is still root";
        return true;
    }
    const QString name = test.isEmpty() ? currentTest() : test;
    const passwd* account = ::getpwnam(user);
    if (!account) {
        ADD_FAILURE() << "no user " << user << " to run " << name.toStdString() << " as";
        return true;
    }
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        ADD_FAILURE() << "setpriv (util-linux) is missing";
        return true;
    }
    const QString program = QCoreApplication::applicationFilePath();
    if (const QString closed = closedToOthers(program, S_IROTH | S_IXOTH); !closed.isEmpty()) {
        ADD_FAILURE() << user << " cannot reach the test program: " << closed.toStdString()
                      << " is closed to other users (the build tree must be readable by everyone)";
        return true;
    }
    const UserFolder folder(account->pw_uid, account->pw_gid);
    if (!folder.isValid()) {
        ADD_FAILURE() << "no folder could be made for " << user << " below "
                      << QDir::tempPath().toStdString();
        return true;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = folder.filePath("home");
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("TMPDIR"), folder.filePath("tmp"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath("runtime"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DOWNLOAD_DIR"), home + QStringLiteral("/Downloads"));
    env.insert(QStringLiteral("USER"), QString::fromLatin1(user));
    env.insert(QStringLiteral("LOGNAME"), QString::fromLatin1(user));
    env.insert(QString::fromLatin1(childMarker), QStringLiteral("1"));
    // The offscreen screen this test main described lies in its private folder, which the user cannot read;
    // the child's own test main describes the same screen in its own.
    const QString ownScreen = QStringLiteral("offscreen:configfile=") +
                              QFileInfo(testenv::home()).absolutePath() + QLatin1Char('/');
    if (env.value(QStringLiteral("QT_QPA_PLATFORM")).startsWith(ownScreen))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The child runs the one case and reports nowhere but to its output.
    for (const char* gtest : {"GTEST_OUTPUT", "GTEST_FILTER", "GTEST_REPEAT", "GTEST_SHUFFLE",
                              "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        env.remove(QString::fromLatin1(gtest));

    QProcess child;
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(home);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString id = QString::number(account->pw_uid);
    const QString group = QString::number(account->pw_gid);
    child.start(setpriv, {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + group,
                          QStringLiteral("--clear-groups"), QStringLiteral("--inh-caps=-all"),
                          // A child left behind by a test cut off by its time-out goes with it.
                          QStringLiteral("--pdeathsig=KILL"), QStringLiteral("--"), program,
                          QStringLiteral("--gtest_filter=") + name, QStringLiteral("--gtest_color=no")});
    const bool finished = child.waitForFinished(childLimitMilliseconds);
    if (!finished) {
        child.kill();
        child.waitForFinished(10000);
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    const QString as = name + QStringLiteral(" as ") + QString::fromLatin1(user);
    if (!finished) {
        ADD_FAILURE() << as.toStdString() << " did not end within " << childLimitMilliseconds << " ms:\n"
                      << output.toStdString();
        return true;
    }
    // Passed: it ran (exactly this one case) and ended well; a skip in the child is no pass.
    const bool passed =
        child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
        output.contains(QRegularExpression(QStringLiteral("^\\[       OK \\] ") +
                                               QRegularExpression::escape(name) + QStringLiteral("( |$)"),
                                           QRegularExpression::MultilineOption)) &&
        output.contains(QStringLiteral("[  PASSED  ] 1 test.")) &&
        !output.contains(QStringLiteral("[  SKIPPED ]"));
    if (!passed)
        ADD_FAILURE() << as.toStdString() << " did not pass (exit code " << child.exitCode() << "):\n"
                      << output.toStdString();
    return true;
}

} // namespace fixtures
