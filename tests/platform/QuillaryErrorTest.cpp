#include "platform/FileSystemError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

// A person reads the system's own reason, whatever the error code; Qt's summaries ("Unknown error",
// "Failure to write block") said nothing.
TEST(QuillaryErrorTest, FileSystemErrorsGiveTheSystemsReason) {
    const std::pair<int, const char*> table[] = {
        {ENOSPC, "No space left on device: /r/mid.pdf (write)"},
        {EACCES, "Permission denied: /r/mid.pdf (write)"},
        {EDQUOT, "Disk quota exceeded: /r/mid.pdf (write)"},
        {0, "Input/output error: /r/mid.pdf (write)"}, // no code at all is still a failure
    };
    for (const auto& [code, text] : table) {
        const FileSystemError error = FileSystemError::fromErrno(QStringLiteral("write"), "/r/mid.pdf", code);
        EXPECT_EQ(error.localizedDescription(), QString::fromUtf8(text));
        EXPECT_STREQ(error.what(), text);
        EXPECT_NE(error.errorCode(), 0);
    }
}

TEST(QuillaryErrorTest, OneCatchShowsAnyOfThemAndTheyCrossAFutureIntact) {
    std::unique_ptr<QException> copy(
        FileSystemError::fromErrno(QStringLiteral("copy"), "/a", ENOSPC).clone());
    try {
        copy->raise();
        FAIL();
    } catch (const QuillaryError& error) {
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("No space left on device: /a (copy)"));
        EXPECT_EQ(dynamic_cast<const FileSystemError&>(error).errorCode(), ENOSPC);
    }
}
