// A downloaded camera-profile archive installed into an empty profile folder, which is then
// emptied again; whatever lands outside it is a finding.
#include "fuzz/FuzzSupport.h"
#include "presets/ProfileDownloader.h"

#include <QDir>
#include <QDirIterator>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Velora;
    static const QString base = Fuzz::scratch() + QStringLiteral("/install");
    static const QString folder = base + QStringLiteral("/LM02");
    // Needed on each run, because the previous one removed the folder at its end.
    QDir().mkpath(folder);
    ProfileDownloader::Limits limits;
    limits.entryBytes = 1 << 20;
    limits.totalBytes = 4 << 20;
    limits.entries = 256;
    ProfileDownloader::installArchive(Fuzz::bytesOf(data, size), folder, limits);
    // Without the Subdirectories flag this looks at the direct children of base, where the profile
    // folder is the one entry allowed.
    QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString found = it.next();
        if (found != folder) {
            fprintf(stderr, "written outside the profile folder: %s\n", qPrintable(found));
            std::abort();
        }
    }
    // This pass does go down the tree, but lists files alone, so subfolders of any name are
    // accepted.
    QDirIterator written(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (written.hasNext()) {
        if (!written.next().endsWith(QLatin1String(".tin"))) {
            // next() has already moved on to this entry, so filePath() names the file just tested.
            fprintf(stderr, "not a transform file: %s\n", qPrintable(written.filePath()));
            std::abort();
        }
    }
    // Leaves base empty, so the next input's checks see nothing of this one.
    QDir(folder).removeRecursively();
    return 0;
}
