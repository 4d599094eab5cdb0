#pragma once

#include <QString>

namespace Velora {

// The one video-file test of the program, for the folder scanner, the clip browser and the
// model's checked add (callable from any thread).
class VideoFileTest
{
public:
    // True for a name with one of the eleven clip extensions (any case) whose file is in the
    // metadata service already or opens in a source reader.
    static bool isVideoFile(const QString& fileName, const QString& absolutePath);
    static bool hasVideoExtension(const QString& fileName);
};

} // namespace Velora
