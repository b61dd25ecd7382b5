#pragma once

#include <QDeadlineTimer>

class QThreadPool;

// Where background jobs run. User-initiated work (reading a transcript, exporting a PDF and decoding its
// photos) shares Qt's global pool, which Qt's own image functions spread large images over too: a job there
// never waits for work still queued behind it (the chat PDF decodes a photo itself rather than wait for its
// turn). Utility work (listing a folder) runs on a pool of its own at low thread priority, so it never holds
// up what the user waits for. Reading and drawing the pages of the PDFs on screen has a small pool of its
// own: a window's document is read and drawn on one thread, so its memory stays in one heap rather than in
// one per thread of the global pool.
namespace workerPools {
QThreadPool* userInitiated();
QThreadPool* utility();
QThreadPool* documents();
// Waits until the jobs of every pool have ended or `deadline` has passed; whether they all ended.
bool waitForDone(QDeadlineTimer deadline);
} // namespace workerPools
