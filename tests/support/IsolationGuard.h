#pragma once

#include <QString>

namespace Velora::Test {

// Test programs remove folders under HOME, the XDG folders, PROGRAMDATA and the temporary folder:
// they may do so only inside the private root tests/run-isolated.sh makes. Every test program
// links this check, and a start outside such a root ends before any test runs.
class IsolationGuard
{
public:
    // Why the process is not inside a private root; empty when it is.
    static QString refusal();
};

} // namespace Velora::Test
