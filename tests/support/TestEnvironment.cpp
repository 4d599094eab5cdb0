#include "tests/support/TestEnvironment.h"

#include "tools/DataRootGenerator.h"

#include <QDir>

#ifndef VELORA_BUILD_DIR
#define VELORA_BUILD_DIR ""
#endif

namespace Velora::Test {

QString TestEnvironment::programDataFolder()
{
    // Tests write and remove the data root here: without the private folder tests/run-isolated.sh
    // gives, an empty path would name the current folder.
    const QString folder = qEnvironmentVariable("PROGRAMDATA");
    if (folder.isEmpty())
        qFatal("PROGRAMDATA is not set: run the tests through ctest or tests/run-isolated.sh");
    return folder;
}

QString TestEnvironment::scratchFolder(const QString& name)
{
    QString root = qEnvironmentVariable("VELORA_TEST_ROOT");
    if (root.isEmpty())
        root = QDir::tempPath();
    const QString folder = root + QStringLiteral("/scratch/") + name;
    QDir().mkpath(folder);
    return folder;
}

bool TestEnvironment::writeDataRoot()
{
    return DataRootGenerator(programDataFolder()).writeAll();
}

QString TestEnvironment::buildProgram(const QString& relativePath)
{
    return QStringLiteral(VELORA_BUILD_DIR) + QLatin1Char('/') + relativePath;
}

} // namespace Velora::Test
