#include "render/t_OutputSettings.h"

#include "render/OutputControls.h"
#include "render/t_EncoderSettings.h"

namespace Velora {

const char* const t_OutputSettings::FormatNames[4] = {"H.264 - High Quality", "H.264 - Medium",
                                                      "H.264 - Preview", "Tiff Sequence"};

t_OutputSettings::~t_OutputSettings()
{
    delete destination;
    delete encoder;
}

t_OutputSettings* t_OutputSettings::build(const OutputControls& controls)
{
    auto* settings = new t_OutputSettings;
    settings->skipExisting = controls.overwriteExisting ? 0 : 1;
    settings->destination = new QString(controls.destination);
    settings->format = controls.format;
    settings->width = controls.width;
    settings->height = controls.height;
    settings->stretch = controls.stretch;
    const int tiffIndex = controls.formats.indexOf(QRegExp(
        QString::fromLatin1(FormatNames[TiffSequenceFormat]), Qt::CaseInsensitive, QRegExp::FixedString));
    if (controls.format < tiffIndex) {
        settings->movie = 1;
        settings->encoder = new t_EncoderSettings(t_EncoderSettings::forFormat(controls.format));
    } else {
        settings->movie = 0;
        settings->fileNames = controls.fileNames;
        settings->folders = controls.folders;
        settings->timecode = controls.timecode;
        settings->xmlEdl = controls.xmlEdl;
    }
    return settings;
}

} // namespace Velora
