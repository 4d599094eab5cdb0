#pragma once

#include <cstdint>
#include <memory>

#include <QSize>

class QString;

namespace Velora {

class AssetMetadata;
struct OutputControls;
struct t_EncoderSettings;

// The settings of one export run, built on the GUI thread when the run starts and only read
// afterwards. The record owns its destination string and its encoder record.
struct t_OutputSettings
{
    // The format combo box's items, in order.
    static const char* const FormatNames[4];
    static constexpr int TiffSequenceFormat = 3;

    t_OutputSettings() = default;
    ~t_OutputSettings();
    t_OutputSettings(const t_OutputSettings&) = delete;
    t_OutputSettings& operator=(const t_OutputSettings&) = delete;

    // A new record from the page's controls; the caller owns it.
    static t_OutputSettings* build(const OutputControls& controls);

    // The size a clip is exported at: width x height, or where both are 0 the clip's own
    // stored size; a movie's odd side is rounded up to even, as H.264 4:2:0 needs (the page
    // says so before the run).
    QSize sizeFor(const AssetMetadata& asset) const;
    // Whether the size a movie gets needs rounding: the odd size and the even one.
    static bool roundsToEven(QSize size, QSize* even);

    uint32_t skipExisting = 0;
    std::unique_ptr<QString> destination;
    int32_t format = 0;
    int32_t stretch = 0;
    int32_t fileNames = 0;
    int32_t folders = 0;
    int32_t timecode = 0;
    uint32_t movie = 0;
    std::unique_ptr<t_EncoderSettings> encoder;
    int32_t xmlEdl = 0;
    // The output size; both 0 for each clip's own size.
    int32_t width = 0;
    int32_t height = 0;
};

} // namespace Velora
