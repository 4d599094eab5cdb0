/*
 * Compares the process's folder variables with the private root while statics are initialised, and
 * ends the program with the reason on stderr when one lies elsewhere.
 */
#include "tests/support/IsolationGuard.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace Velora::Test {

QString IsolationGuard::refusal()
{
    const QString root = qEnvironmentVariable("VELORA_TEST_ROOT");
    if (root.isEmpty() || !QDir(root).exists())
        return QStringLiteral("VELORA_TEST_ROOT names no folder");
    // The closing slash keeps a sibling out: for the root /tmp/a, /tmp/ab/home does not match
    // "/tmp/a/". An unset variable reads as empty and is refused too, as is the root itself.
    const QString inside = QDir::cleanPath(root) + QLatin1Char('/');
    for (const char* name :
         {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "PROGRAMDATA", "TMPDIR"}) {
        const QString folder = QDir::cleanPath(qEnvironmentVariable(name));
        if (!folder.startsWith(inside))
            return QStringLiteral("%1 (%2) is not inside %3").arg(QLatin1String(name), folder, root);
    }
    return {};
}

namespace {

// Before main, so that not even a test's constructor runs outside the private root.
[[maybe_unused]] const bool Isolated = [] {
    const QString refusal = IsolationGuard::refusal();
    if (refusal.isEmpty())
        return true;
    std::fprintf(stderr,
                 "Not run: %s. Tests remove folders under HOME, the XDG folders and PROGRAMDATA; run "
                 "them through ctest or tests/run-isolated.sh.\n",
                 qPrintable(refusal));
    // Ends at once, without running static destructors or exit handlers.
    std::_Exit(EXIT_FAILURE);
}();

} // namespace

} // namespace Velora::Test
