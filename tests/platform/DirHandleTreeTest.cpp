// Removing a folder tree through opened folders: nothing inside is followed out of the tree, any name the
// file system holds goes, and a leftover of any depth goes on a worker's small stack within the file
// descriptors a desktop process has.
#include "platform/DirHandle.h"
#include "platform/FileSystemError.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(DirHandleTreeTest, LinksInsideAreRemovedNotFollowedAndEveryNameGoes) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QDir().mkpath(root + "/outside/kept");
    writeFile(root + "/outside/kept/file");
    writeFile(root + "/outside/file");
    const QString tree = root + "/.quillary-tree";
    QDir().mkpath(tree + "/a/b/c");
    writeFile(tree + "/a/b/c/file");
    writeFile(tree + "/top");
    ASSERT_TRUE(QFile::link(root + "/outside", tree + "/a/to-folder"));
    ASSERT_TRUE(QFile::link(root + "/outside/file", tree + "/a/b/to-file"));
    ASSERT_TRUE(QFile::link(root + "/missing", tree + "/a/b/c/dangling"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree + "/a/pipe").constData(), 0600), 0);
    // A name that is not UTF-8, as another program may leave one.
    const QByteArray odd = QFile::encodeName(tree + "/a/b") + "/odd-\xff\xfe";
    const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::mkdir((QFile::encodeName(tree + "/a") + "/dir-\xc3\x28").constData(), 0700), 0);

    const fsx::DirHandle parent = fsx::DirHandle::open(root);
    parent.removeTree(".quillary-tree");
    EXPECT_EQ(parent.kind(".quillary-tree"), fsx::DirHandle::Kind::none);
    EXPECT_TRUE(QFile::exists(root + "/outside/kept/file"));
    EXPECT_TRUE(QFile::exists(root + "/outside/file"));

    // The tree's own name is never followed either.
    ASSERT_TRUE(QFile::link(root + "/outside", root + "/link"));
    try {
        parent.removeTree("link");
        ADD_FAILURE() << "followed a link";
    } catch (const FileSystemError& e) {
        EXPECT_EQ(e.errorCode(), ELOOP);
    }
    EXPECT_TRUE(QFile::exists(root + "/outside/kept/file"));
}

// Another removal of the same tree (an export's clean-up and the next export's sweep) may take entries
// between this walk's listing of a folder and their removal: those are done with, and the rest still goes.
TEST(DirHandleTreeTest, WhatGoesBetweenTheListingAndItsRemovalIsSkipped) {
    struct Case {
        const char* what;
        const char* listedFolder; // in the tree; its listing is the moment
        const char* gone;         // in the tree
    };
    const Case cases[] = {
        {"a file", "", "top"},
        {"a link", "a", "a/link"},
        {"a folder with what it holds", "", "a"},
        {"the folder being emptied, whole", "a/b", "a/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString tree = tmp.path() + "/tree";
        QDir().mkpath(tree + "/a/b/c");
        writeFile(tree + "/top");
        writeFile(tree + "/a/b/file");
        writeFile(tree + "/a/b/c/file");
        ASSERT_TRUE(QFile::link(tree + "/top", tree + "/a/link"));
        const QString moment = QDir::cleanPath(tree + '/' + c.listedFolder);
        int taken = 0;
        const fsx::DirHandle parent = fsx::DirHandle::open(tmp.path());
        try {
            parent.removeTree("tree", [&](const QString& folder) {
                if (folder == moment && taken++ == 0)
                    std::filesystem::remove_all(QFile::encodeName(tree + '/' + c.gone).toStdString());
            });
        } catch (const FileSystemError& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(taken, 1);
        EXPECT_EQ(parent.kind("tree"), fsx::DirHandle::Kind::none);
    }
}

// A chain of `depth` folders, "tree" in `top` and "d" below, made through descriptors since no path reaches
// its bottom: a file at the bottom, a side folder now and then (which the walk may find only after it climbed
// back from the bottom) and a link out of the tree half-way.
void makeDeepTree(const fsx::DirHandle& top, int depth, const QString& outside) {
    const auto made = [](int at, const char* name) {
        if (::mkdirat(at, name, 0700) != 0)
            return -1;
        return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    };
    int at = made(top.fd(), "tree");
    ASSERT_GE(at, 0);
    for (int level = 1; level < depth; ++level) {
        if (level % 997 == 0) {
            const int side = made(at, "side");
            ASSERT_GE(side, 0);
            const int file = ::openat(side, "file", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            ASSERT_GE(file, 0);
            ::close(file);
            ::close(side);
        }
        if (level == depth / 2) {
            ASSERT_EQ(::symlinkat(QFile::encodeName(outside).constData(), at, "out"), 0);
        }
        const int next = made(at, "d");
        ::close(at);
        ASSERT_GE(next, 0);
        at = next;
    }
    const int bottom = ::openat(at, "bottom", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(bottom, 0);
    ::close(bottom);
    ::close(at);
}

struct Removal {
    const fsx::DirHandle* parent;
    const char* name;
    bool done = false;
    std::string error;
};

void* removeIn(void* argument) {
    auto* removal = static_cast<Removal*>(argument);
    try {
        removal->parent->removeTree(QString::fromLatin1(removal->name));
        removal->done = true;
    } catch (const std::exception& e) {
        removal->error = e.what();
    }
    return nullptr;
}

// Removes the tree on a thread with a 512 KiB stack (worker threads get less than the main thread) after
// lowering the descriptor limit to `descriptors` (0: as it is); ends the process with 0 when it went.
[[noreturn]] void removeOnASmallStack(const fsx::DirHandle& parent, const char* name, rlim_t descriptors) {
    if (descriptors != 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::min(limit.rlim_cur, descriptors);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, 512 * 1024);
    Removal removal{&parent, name, false, {}};
    pthread_t thread;
    if (::pthread_create(&thread, &attributes, &removeIn, &removal) != 0)
        std::_Exit(3);
    ::pthread_join(thread, nullptr);
    if (!removal.done)
        std::fprintf(stderr, "not removed: %s\n", removal.error.c_str());
    std::fflush(stderr);
    std::_Exit(removal.done ? 0 : 1);
}

// Made in memory where the machine offers it: on a disk that discards every freed block, removing 19,000
// folders takes the better part of a minute, whatever the walk.
QString inMemory() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return (shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath()) +
           QStringLiteral("/quillary-test-XXXXXX");
}

class DeepTreeTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Whatever a failed removal left: the system's own tool walks any depth.
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), tmp.path()});
    }
    QTemporaryDir tmp{inMemory()};
};

TEST_F(DeepTreeTest, ANineteenThousandDeepLeftoverGoesOnAWorkersStackWithAFewDescriptors) {
    // Run in a child process: a removal that overflows its stack ends the child, not the test program.
    GTEST_FLAG_SET(death_test_style, "fast");
    const QString outside = tmp.path() + "/outside";
    QDir().mkpath(outside);
    writeFile(outside + "/file");
    struct Case {
        const char* what;
        rlim_t descriptors;
    };
    const Case cases[] = {
        {"the process's own descriptor limit", 0},
        {"1024 descriptors, a desktop session's usual limit", 1024},
    };
    const fsx::DirHandle parent = fsx::DirHandle::open(tmp.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(makeDeepTree(parent, 19000, outside));
        EXPECT_EXIT(removeOnASmallStack(parent, "tree", c.descriptors), ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(parent.kind("tree"), fsx::DirHandle::Kind::none);
        EXPECT_TRUE(QFile::exists(outside + "/file"));
        if (parent.kind("tree") != fsx::DirHandle::Kind::none)
            QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), tmp.path() + "/tree"});
    }
}

} // namespace
