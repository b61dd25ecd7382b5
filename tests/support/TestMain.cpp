#include "TestEnvironment.h"

#include <gtest/gtest.h>

#ifdef QUILLARY_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    testenv::pin();
    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("Quillary"));
    TestApplication::setApplicationName(QStringLiteral("Quillary"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
