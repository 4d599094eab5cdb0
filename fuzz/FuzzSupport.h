#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares: a scratch folder that stands for the user's home, the data
// root and the caches, a Qt application, and the data root's catalogue.
namespace Velora::Fuzz {

// The application the first call makes: a target whose bytes may hold pictures (stored
// variants) needs the GUI one the program runs under.
enum class Application
{
    Core,
    Gui
};

// Sets everything up on the first call (environment first, then the application); the scratch
// folder after that.
QString scratch(Application application = Application::Core);
// The installation's data root inside the scratch folder, with its camera catalogue.
QString dataRoot();
QByteArray bytesOf(const uint8_t* data, size_t size);
bool writeFile(const QString& path, const QByteArray& bytes);
// A data file from fuzz input: with the first byte odd, the rest repeated to payloadSize and
// stored with an identity substitution block, so that short inputs reach the conversions;
// otherwise the input as the file's whole contents.
QByteArray dataFileOf(const QByteArray& input, int payloadSize);

} // namespace Velora::Fuzz
