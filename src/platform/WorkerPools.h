#pragma once

#include <QDeadlineTimer>

class QThreadPool;

// Where background jobs run. User-initiated work (reading a transcript, exporting a PDF) shares Qt's global
// pool; utility work (listing a folder) runs on a pool of its own at low thread priority, so it never holds
// up what the user waits for.
namespace workerPools {
QThreadPool* userInitiated();
QThreadPool* utility();
// Waits until the jobs of both pools have ended or `deadline` has passed; whether they all ended.
bool waitForDone(QDeadlineTimer deadline);
} // namespace workerPools
