/*
 * Turns the page's controls into one run's record and works out each clip's export size from it.
 * build picks movie or image sequence and leaves the other kind's fields at their defaults.
 * sizeFor relies on the movie flag set there to decide whether odd sides are rounded.
 */
#include "render/t_OutputSettings.h"

#include "records/AssetMetadata.h"
#include "render/OutputControls.h"
#include "render/t_EncoderSettings.h"

namespace Velora {

const char* const t_OutputSettings::FormatNames[4] = {"H.264 - High Quality", "H.264 - Medium",
                                                      "H.264 - Preview", "Tiff Sequence"};

// Defined here, where QString and t_EncoderSettings are complete types, as the unique_ptr members
// need to delete them.
t_OutputSettings::~t_OutputSettings() = default;

t_OutputSettings* t_OutputSettings::build(const OutputControls& controls)
{
    auto settings = std::make_unique<t_OutputSettings>();
    settings->skipExisting = controls.overwriteExisting ? 0 : 1;
    settings->destination = std::make_unique<QString>(controls.destination);
    settings->format = controls.format;
    settings->width = controls.width;
    settings->height = controls.height;
    settings->stretch = controls.stretch;
    // The sequence's place in the list splits the kinds: found at 3, formats 0 to 2 are movies. If
    // the name is absent the index is -1, and a format from 0 up takes the sequence branch.
    const int tiffIndex = controls.formats.indexOf(QRegExp(
        QString::fromLatin1(FormatNames[TiffSequenceFormat]), Qt::CaseInsensitive, QRegExp::FixedString));
    if (controls.format < tiffIndex) {
        settings->movie = 1;
        settings->encoder =
            std::make_unique<t_EncoderSettings>(t_EncoderSettings::forFormat(controls.format));
    } else {
        settings->movie = 0;
        settings->fileNames = controls.fileNames;
        settings->folders = controls.folders;
        settings->timecode = controls.timecode;
        settings->xmlEdl = controls.xmlEdl;
    }
    return settings.release();
}

QSize t_OutputSettings::sizeFor(const AssetMetadata& asset) const
{
    const QSize chosen = width == 0 && height == 0 ? QSize(asset.width, asset.height) : QSize(width, height);
    QSize even;
    // A movie of 1921 x 1080 becomes 1922 x 1080; an image sequence keeps 1921.
    return movie && roundsToEven(chosen, &even) ? even : chosen;
}

bool t_OutputSettings::roundsToEven(QSize size, QSize* even)
{
    *even = QSize(size.width() + size.width() % 2, size.height() + size.height() % 2);
    return *even != size;
}

} // namespace Velora
