// Prints how long the film data takes: writing a synthetic data root, reading its tables and
// building grain maps. Figures only; nothing is asserted.
#include "film/CameraListHelper.h"
#include "film/FilmStockHelper.h"
#include "film/GrainMap.h"
#include "film/GrainMapCache.h"
#include "tools/DataRootGenerator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace Velora;

namespace {

// The best of a few runs, in milliseconds.
double best(int runs, const std::function<void()>& work)
{
    // Far above any real time in milliseconds, so the first run always replaces it; with no runs
    // it would be returned as it is.
    double fastest = 1e12;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        fastest = std::min(fastest, timer.nsecsElapsed() / 1e6);
    }
    return fastest;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this has to
    // come first; a platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir folder;
    qputenv("PROGRAMDATA", folder.path().toUtf8());
    out << "cores: " << QThread::idealThreadCount() << "\n";

    DataRootGenerator generator(folder.path());
    // All three runs write into the same folder, and what they leave there stays for the reads
    // below.
    out << "write whole data root: " << best(3, [&] { generator.writeAll(); }) << " ms\n";
    out << "write film data only: " << best(3, [&] { generator.writeFilmData(); }) << " ms\n";

    CameraListHelper::instance()->load();
    FilmStockHelper* stocks = FilmStockHelper::instance();
    out << "read a stock LUT: " << best(5, [&] {
        // The LUT is released with free, the transform below with delete; both releases count in
        // the time.
        std::free(stocks->readStockLUT("5207", int32_t(ProfileInfo::valueOfId("LM01"))));
    }) << " ms\n";
    out << "read a profile transform: " << best(5, [&] {
        delete stocks->readProfileTransform("5207", int32_t(ProfileInfo::valueOfId("OT01")));
    }) << " ms\n";

    struct Case
    {
        const char* plate;
        int width;
        int height;
    };
    // 1920 x 1080 output at the default gauge (0.69) and at 1.0; 3840 x 2160 at 1.0 (CP16).
    for (const Case& c : {Case{"CP35", 1324, 745}, Case{"CP35", 1920, 1080}, Case{"CP16", 1920, 1080}}) {
        // Counts across the runs, so that each asks for a height one larger (745, 746, 747) from
        // an empty cache; the line printed gives the first height.
        int run = 0;
        const double ms = best(3, [&] {
            GrainMapCache cache;
            cache.getGrainMap(c.plate, "5207", c.width, c.height + run++);
        });
        out << "build grain map " << c.plate << " " << c.width << "x" << c.height << ": " << ms << " ms\n";
    }
    GrainMapCache cache;
    // Untimed, to fill the cache. The timed requests keep plate and size and change only the
    // stock; with the best of five taken, one slow first request would not show.
    cache.getGrainMap("CP35", "5207", 1920, 1080);
    out << "cached grain map request: "
        << best(5, [&] { cache.getGrainMap("CP35", "KodakTriX", 1920, 1080); }) << " ms\n";
    return 0;
}
