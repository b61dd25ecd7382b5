#pragma once

// The fonts that the first PDF sheet and the first export would load on first use, loaded as the application
// starts: on a worker fontconfig's configuration and the chat PDF's faces, and the interface font in the
// sizes and weights of the sheet, with Hangul, Latin, punctuation and emoji (what threads share: the font
// database and its fallback lists); then the main thread's own font engines, one font per event-loop turn.
// Once per process.
namespace fontWarmUp {

void start();
// Waits for a warm-up still running: the font database must not go while it is read.
void wait();

} // namespace fontWarmUp
