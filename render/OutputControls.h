#pragma once

#include <QString>
#include <QStringList>

namespace Velora {

// What the render page's controls show when a run starts: the input of the output settings.
struct OutputControls
{
    bool overwriteExisting = false;
    QString destination;
    // The items of the format combo box, in order, and the current index.
    QStringList formats;
    int format = 0;
    int stretch = 0;
    int fileNames = 0;
    int folders = 0;
    int timecode = 0;
    int xmlEdl = 0;
    int width = 0;
    int height = 0;
};

} // namespace Velora
