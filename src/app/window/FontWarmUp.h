#pragma once

// The fonts that the first PDF sheet and the first export would load on first use, loaded on a worker as the
// application starts: fontconfig's configuration and the chat PDF's faces, and the interface font in the
// sizes and weights of the sheet, with Hangul, Latin, punctuation and emoji (the font database and its
// fallback lists are shared by all threads). Once per process.
namespace fontWarmUp {

void start();
// Waits for a warm-up still running: the font database must not go while it is read.
void wait();

} // namespace fontWarmUp
