/*
 * Starts from the struct's defaults and lowers the quality by format index: 1 gets 80, 2 gets 50,
 * and 0 or an index not named here keeps 100.
 */
#include "render/t_EncoderSettings.h"

#include "platform/WindowsVersion.h"

namespace Velora {

namespace {

constexpr int MediumFormat = 1;
constexpr int PreviewFormat = 2;

} // namespace

t_EncoderSettings t_EncoderSettings::forFormat(int format)
{
    t_EncoderSettings settings;
    settings.profile = windowsVersion() < WV_WINDOWS8_1 ? 77 : 100;
    if (format == MediumFormat) {
        settings.quality = 80;
    } else if (format == PreviewFormat) {
        settings.quality = 50;
        settings.option3 = 0;
    }
    return settings;
}

} // namespace Velora
