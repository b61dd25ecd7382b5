#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString sources = QStringLiteral(QUILLARY_SOURCE_DIR "/src");
const QString application = QStringLiteral("app");
// The folder of the application that builds the main window and wires the features together: the one
// folder of src/app that may use every feature.
const QString shell = QStringLiteral("window");
const QString widgets = QStringLiteral("QtWidgets");

// The library a source file belongs to: its first folder below the source root.
QString libraryOf(const QString& path, const QString& root) {
    return QDir(root).relativeFilePath(path).section(QLatin1Char('/'), 0, 0);
}

// The feature folder of an application file (its folder below src/app/); none for any other file, and for a
// file directly in src/app.
QString featureOf(const QString& path, const QString& root) {
    const QString relative = QDir(root).relativeFilePath(path);
    if (relative.section(QLatin1Char('/'), 0, 0) != application || relative.count(QLatin1Char('/')) < 2)
        return {};
    return relative.section(QLatin1Char('/'), 1, 1);
}

// The file an include line names, looked up the way the compiler finds it: beside the including file, below
// src/, or below src/app/ (the application's own include folder); none for a system or Qt header.
QString resolved(const QString& include, const QString& from, const QString& root) {
    for (const QString& base : {QFileInfo(from).absolutePath(), root, root + QLatin1Char('/') + application})
        if (QFileInfo::exists(base + QLatin1Char('/') + include))
            return QFileInfo(base + QLatin1Char('/') + include).absoluteFilePath();
    return {};
}

// Whether an include names a header of Qt Widgets, however it is spelled: <QWidget>, <QtWidgets/QWidget>,
// <QtWidgets/qwidget.h>.
bool isWidgetsHeader(const QString& include) {
    if (include.startsWith(widgets + QLatin1Char('/')))
        return true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::HeadersPath) + QLatin1Char('/') + widgets;
    return !include.contains(QLatin1Char('/')) && QFileInfo::exists(folder + QLatin1Char('/') + include);
}

// What a file may not include: headers of the libraries in `forbidden` ("QtWidgets" stands for Qt Widgets
// itself), and, for a feature folder of the application, another feature's files.
struct Rule {
    QString library;
    QStringList forbidden;
};

QStringList includesOf(const QString& file, bool& readable) {
    QFile f(file);
    readable = f.open(QIODevice::ReadOnly);
    static const QRegularExpression includeLine(QStringLiteral("^\\s*#\\s*include\\s*[\"<]([^\">]+)[\">]"),
                                                QRegularExpression::MultilineOption);
    QStringList out;
    const QString text = QString::fromUtf8(f.readAll());
    for (auto it = includeLine.globalMatch(text); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// Every include of a file that breaks its library's rule or, in the application, the feature folders' rule.
QStringList violations(const QString& file, const Rule& rule, const QString& root = sources) {
    bool readable = false;
    const QStringList includes = includesOf(file, readable);
    if (!readable)
        return {file + QStringLiteral(": unreadable")};
    const QString name = QDir(root).relativeFilePath(file);
    const QString feature = featureOf(file, root);
    QStringList out;
    if (rule.library == application && feature.isEmpty())
        out << QStringLiteral("%1 belongs to no feature folder of the application").arg(name);
    for (const QString& include : includes) {
        if (rule.forbidden.contains(widgets) && isWidgetsHeader(include)) {
            out << QStringLiteral("%1 (%2) includes %3 (Qt Widgets)").arg(name, rule.library, include);
            continue;
        }
        const QString target = resolved(include, file, root);
        if (target.isEmpty())
            continue;
        const QString library = libraryOf(target, root);
        if (rule.forbidden.contains(library))
            out << QStringLiteral("%1 (%2) includes %3 (%4)").arg(name, rule.library, include, library);
        const QString other = featureOf(target, root);
        if (rule.library == application && !feature.isEmpty() && feature != shell && !other.isEmpty() &&
            other != feature)
            out << QStringLiteral("%1 (feature %2) includes %3 (feature %4)")
                       .arg(name, feature, include, other);
    }
    return out;
}

QStringList list(std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* name : names)
        out << QString::fromLatin1(name);
    return out;
}

// The libraries from the bottom up; each may use only those below it. The application's model library
// never reaches Qt Widgets, and the application's feature folders use the kit and the model, not each other.
const Rule rules[] = {
    {QStringLiteral("platform"), list({"core", "automation", "updater", "kit", "appmodel", "app"})},
    {QStringLiteral("core"), list({"automation", "updater", "kit", "appmodel", "app"})},
    {QStringLiteral("automation"), list({"updater", "kit", "appmodel", "app"})},
    {QStringLiteral("updater"), list({"core", "automation", "kit", "appmodel", "app"})},
    {QStringLiteral("kit"), list({"core", "automation", "appmodel", "app"})},
    {QStringLiteral("appmodel"), list({"updater", "kit", "app", "QtWidgets"})},
    {application, {}},
};

TEST(LayeringTest, NoLibraryIncludesAHeaderOfALibraryItMustNotDependOn) {
    QMap<QString, int> files;
    QStringList found;
    for (const Rule& rule : rules) {
        QDirIterator it(sources + QLatin1Char('/') + rule.library,
                        {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found += violations(it.next(), rule);
            ++files[rule.library];
        }
    }
    for (const Rule& rule : rules)
        EXPECT_GT(files.value(rule.library), 5) << rule.library.toStdString();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// A small source tree of files with the given contents, in a temporary folder.
class Tree {
public:
    void add(const QString& path, const QByteArray& text = {}) {
        const QString file = dir.filePath(path);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    }
    QString path(const QString& file) const { return dir.filePath(file); }
    QString root() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

// The scanner itself sees an include of the application from below, however it is spelled.
TEST(LayeringTest, TheScannerSeesAnApplicationHeaderFromAnotherLibrary) {
    QTemporaryDir dir;
    const QString probe = dir.filePath(QStringLiteral("Probe.h"));
    {
        QFile f(probe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#include \"rooms/RoomBoard.h\"\n#  include \"core/SavedRoom.h\"\n#include <QString>\n");
    }
    const QStringList found = violations(probe, {QStringLiteral("kit"), list({"core", "app"})});
    EXPECT_EQ(found.size(), 2);
}

// It sees a widget header in the model library in every spelling, and lets the model's own Qt headers be.
TEST(LayeringTest, TheScannerSeesAWidgetHeaderInTheModelLibrary) {
    QTemporaryDir dir;
    const QString probe = dir.filePath(QStringLiteral("Probe.h"));
    {
        QFile f(probe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#include <QWidget>\n#include <QtWidgets/QPushButton>\n#include \"QtWidgets/qlabel.h\"\n"
                "#include <QImage>\n#include <QAbstractListModel>\n#include \"appmodel/Desktop.h\"\n");
    }
    const QStringList found =
        violations(probe, {QStringLiteral("appmodel"), list({"kit", "app", "QtWidgets"})});
    EXPECT_EQ(found.size(), 3) << found.join(QLatin1Char('\n')).toStdString();
}

// In the application, a feature folder may use the kit, the model and its own files; another feature's file
// is refused, except in the main window's folder, and a file outside every feature folder is refused.
TEST(LayeringTest, TheScannerKeepsTheFeatureFoldersApart) {
    Tree tree;
    for (const char* file : {"app/rooms/MainPane.h", "app/archive/ArchiveFileRow.h",
                             "appmodel/rooms/RoomsState.h", "kit/look/ArchivePalette.h"})
        tree.add(QString::fromLatin1(file));
    const QByteArray includes =
        "#include \"rooms/MainPane.h\"\n#include \"archive/ArchiveFileRow.h\"\n"
        "#include \"appmodel/rooms/RoomsState.h\"\n#include \"kit/look/ArchivePalette.h\"\n";
    for (const char* file : {"app/rooms/Probe.cpp", "app/window/Probe.cpp", "app/Probe.cpp"})
        tree.add(QString::fromLatin1(file), includes);
    const Rule rule{application, {}};

    QStringList found = violations(tree.path(QStringLiteral("app/rooms/Probe.cpp")), rule, tree.root());
    ASSERT_EQ(found.size(), 1) << found.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found.first().contains(QStringLiteral("feature archive")));

    EXPECT_TRUE(violations(tree.path(QStringLiteral("app/window/Probe.cpp")), rule, tree.root()).isEmpty());

    found = violations(tree.path(QStringLiteral("app/Probe.cpp")), rule, tree.root());
    ASSERT_EQ(found.size(), 1) << found.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found.first().contains(QStringLiteral("no feature folder")));
}

} // namespace
