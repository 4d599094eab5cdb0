/*
 * Writes the camera catalogue and a marker file for each profile that has an install route, then
 * touches the shared CameraListHelper.
 */
#include "tests/support/TestInstallation.h"

#include "film/CameraListHelper.h"
#include "tests/support/TestEnvironment.h"
#include "tools/DataRootGenerator.h"

namespace Velora::Test {

bool TestInstallation::install()
{
    DataRootGenerator generator(TestEnvironment::programDataFolder());
    if (!generator.writeCatalogue())
        return false;
    for (const FilmDataFormulas::Profile& profile : FilmDataFormulas::profiles()) {
        QString mark;
        if (profile.route == FilmDataFormulas::Profile::Transforms)
            mark = DataRootGenerator::transformPath(profile, QStringLiteral("5207"));
        else if (profile.route == FilmDataFormulas::Profile::Luts)
            mark = DataRootGenerator::lutPath(profile, QStringLiteral("5207"));
        // A profile with neither route leaves the mark empty and gets no file, so it appears in
        // the catalogue only.
        if (!mark.isEmpty() && !generator.writeFile(mark, QByteArrayLiteral("installed")))
            return false;
    }
    // Called after the files exist; the returned path is not needed.
    CameraListHelper::instance()->getXMLPath();
    return true;
}

} // namespace Velora::Test
