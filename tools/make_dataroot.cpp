// velora-make-dataroot <folder>: writes a synthetic installation under <folder>/Zentarine,
// the folder that PROGRAMDATA names when Velora runs.
#include "tools/DataRootGenerator.h"

#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        err << "usage: velora-make-dataroot <program-data folder>\n";
        return 2;
    }
    Velora::DataRootGenerator generator(args.at(1));
    if (!generator.writeAll()) {
        err << "could not write the data root " << generator.dataRoot() << "\n";
        return 1;
    }
    QTextStream(stdout) << generator.dataRoot() << "\n";
    return 0;
}
