/*
 * Checks from one table that a stored export folder is used only when it is an absolute path, and
 * that resolve and chosen agree on which stored values count.
 */
#include "platform/ExportFolder.h"

#include <gtest/gtest.h>

namespace {

struct FolderCase {
    const char* label;
    QString stored;
    QString expected; // "" means the Downloads folder
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FolderCase; a failing case then shows its label instead of raw bytes.
void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.label;
}

class ExportFolderTest : public ::testing::TestWithParam<FolderCase> {};

// The label becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportFolderTest,
    ::testing::Values(FolderCase{"Empty", "", ""}, FolderCase{"Spaces", "   ", ""},
                      FolderCase{"LineEnd", "\n", ""}, FolderCase{"Relative", "exports/kakao", ""},
                      FolderCase{"SpaceBeforeAbsolute", " /srv/exports", ""},
                      FolderCase{"Absolute", "/srv/exports", "/srv/exports"},
                      FolderCase{"TrailingSlash", "/srv/exports/", "/srv/exports"},
                      FolderCase{"SpacesInside", "/srv/my exports ", "/srv/my exports "}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(ExportFolderTest, BlankOrRelativeMeansDownloads) {
    const QString downloads = QStringLiteral("/home/user/Downloads");
    const QString expected = GetParam().expected.isEmpty() ? downloads : GetParam().expected;
    EXPECT_EQ(exportFolder::resolve(GetParam().stored, downloads), expected);
    // A folder of its own is named only when the stored value names one.
    EXPECT_EQ(exportFolder::chosen(GetParam().stored).has_value(), !GetParam().expected.isEmpty());
}

} // namespace
