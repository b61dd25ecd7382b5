#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString sources = QStringLiteral(QUILLARY_SOURCE_DIR "/src");

// The library a source file belongs to: its first folder below src/.
QString libraryOf(const QString& path) {
    return QDir(sources).relativeFilePath(path).section(QLatin1Char('/'), 0, 0);
}

// The library whose header an include line names, looked up the way the compiler finds it: below src/, or
// below src/app/ (the application's own include folder); none for a system or Qt header.
QString includedLibrary(const QString& include, const QString& from) {
    for (const QString& base : {QFileInfo(from).absolutePath(), sources, sources + QStringLiteral("/app")})
        if (QFileInfo::exists(base + QLatin1Char('/') + include))
            return libraryOf(QFileInfo(base + QLatin1Char('/') + include).absoluteFilePath());
    return {};
}

// Every include of a file that reaches a library `library` must not depend on.
QStringList violations(const QString& file, const QString& library, const QStringList& forbidden) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {file + QStringLiteral(": unreadable")};
    static const QRegularExpression includeLine(QStringLiteral("^\\s*#\\s*include\\s*[\"<]([^\">]+)[\">]"),
                                                QRegularExpression::MultilineOption);
    QStringList out;
    const QString text = QString::fromUtf8(f.readAll());
    for (auto it = includeLine.globalMatch(text); it.hasNext();) {
        const QString include = it.next().captured(1);
        const QString target = includedLibrary(include, file);
        if (forbidden.contains(target))
            out << QStringLiteral("%1 (%2) includes %3 (%4)")
                       .arg(QDir(sources).relativeFilePath(file), library, include, target);
    }
    return out;
}

struct Rule {
    QString library;
    QStringList forbidden;
};

TEST(LayeringTest, NoLibraryIncludesAHeaderOfALibraryItMustNotDependOn) {
    const Rule rules[] = {
        {QStringLiteral("platform"),
         {QStringLiteral("core"), QStringLiteral("automation"), QStringLiteral("updater"),
          QStringLiteral("kit"), QStringLiteral("app")}},
        {QStringLiteral("core"),
         {QStringLiteral("automation"), QStringLiteral("updater"), QStringLiteral("kit"),
          QStringLiteral("app")}},
        {QStringLiteral("automation"),
         {QStringLiteral("updater"), QStringLiteral("kit"), QStringLiteral("app")}},
        {QStringLiteral("updater"),
         {QStringLiteral("core"), QStringLiteral("automation"), QStringLiteral("kit"),
          QStringLiteral("app")}},
        {QStringLiteral("kit"),
         {QStringLiteral("core"), QStringLiteral("automation"), QStringLiteral("app")}},
    };
    int files = 0;
    QStringList found;
    for (const Rule& rule : rules) {
        QDirIterator it(sources + QLatin1Char('/') + rule.library,
                        {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found += violations(it.next(), rule.library, rule.forbidden);
            ++files;
        }
    }
    EXPECT_GT(files, 50);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The scanner itself sees an include of the application from below, however it is spelled.
TEST(LayeringTest, TheScannerSeesAnApplicationHeaderFromAnotherLibrary) {
    QTemporaryDir dir;
    const QString probe = dir.filePath(QStringLiteral("Probe.h"));
    {
        QFile f(probe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#include \"rooms/RoomBoard.h\"\n#  include \"core/SavedRoom.h\"\n#include <QString>\n");
    }
    const QStringList found =
        violations(probe, QStringLiteral("kit"), {QStringLiteral("core"), QStringLiteral("app")});
    EXPECT_EQ(found.size(), 2);
}

} // namespace
