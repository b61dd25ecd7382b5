#include "TestEnvironment.h"
#include "platform/WorkerPools.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <cstdlib>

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
    const int result = RUN_ALL_TESTS();
    // Ends as the application does: a job still on a worker pool (a page that a closed PDF window asked for)
    // finishes before the libraries' statics go, or the process ends without running them.
    if (!workerPools::waitForDone(QDeadlineTimer(10000)))
        std::_Exit(result);
    return result;
}
