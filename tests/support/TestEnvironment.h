#pragma once

#include <QString>

namespace testenv {

// Called once by the test main before any test: pins TZ, the default locale and every XDG folder
// (settings, data, cache, Downloads) to a private temporary folder, so no test reads the machine's.
void pin();

// The private folder that stands in for the home folder during this test run.
QString home();

} // namespace testenv
