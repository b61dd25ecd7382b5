#pragma once

// Cases about permissions that root ignores (a folder that cannot be searched, a file that cannot be opened)
// still run when the suite runs as root, as CI does: the case runs again in a child process of the same test
// program as the unprivileged user "nobody", through setpriv, and the child's outcome is the case's.

#include <QString>

namespace fixtures {

// As root: runs `test` ("Suite.Name"; the current test when empty) in a child process as "nobody", with a
// home, temporary and runtime folder of that user's and the rest of this environment (sanitizer options, the
// Qt platform, the time zone), reports a failure with the child's output unless the child's run passed (a
// skip there is a failure), and answers true. As any other user: answers false and does nothing.
bool rerunAsOrdinaryUser(const QString& test = {});

} // namespace fixtures

// At the top of a test body: as root the test runs as "nobody" in a child process and ends here; as any other
// user the body goes on.
#define RUN_AS_ORDINARY_USER()                                                                               \
    do {                                                                                                     \
        if (::fixtures::rerunAsOrdinaryUser())                                                               \
            return;                                                                                          \
    } while (false)
