#pragma once

#include <QString>

namespace Velora::Test {

// The private folders run-isolated.sh gives every test program.
class TestEnvironment
{
public:
    // The folder playing PROGRAMDATA; the data root is below it in "Zentarine".
    static QString programDataFolder();
    // A scratch folder inside the test's private root.
    static QString scratchFolder(const QString& name);
    // Writes the synthetic installation into the PROGRAMDATA folder; false on failure.
    static bool writeDataRoot();
    // Where the build put a program (next to the tests' own binaries, or in the build's tools).
    static QString buildProgram(const QString& relativePath);
};

} // namespace Velora::Test
