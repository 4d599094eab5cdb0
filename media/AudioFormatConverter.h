#pragma once

#include <QAudioFormat>
#include <QByteArray>

#include <vector>

namespace Velora {

// Converts interleaved PCM between two formats, packet after packet: the sample rate (linear
// interpolation carried across packets), the channel count (mono copied to every channel, more
// channels mixed down to mono, otherwise the first channels kept and new ones silent), the
// sample size and type (8, 16 and 32-bit integers, 32-bit float) and the byte order. A device
// that only offers a nearest format then plays the clip's sound, not noise at the wrong speed.
class AudioFormatConverter
{
public:
    AudioFormatConverter() = default;
    AudioFormatConverter(const QAudioFormat& from, const QAudioFormat& to);

    // Both formats are PCM of a size and type the converter reads and writes.
    bool isValid() const;
    // Nothing to convert: the bytes pass as they are.
    bool isIdentity() const;
    const QAudioFormat& from() const { return m_from; }
    const QAudioFormat& to() const { return m_to; }

    // Whole frames of the source format; a trailing partial frame is dropped.
    QByteArray convert(const QByteArray& input);
    // Forgets the samples held for interpolation (after a seek).
    void reset();

    static bool isConvertible(const QAudioFormat& format);

private:
    static float readSample(const char* data, const QAudioFormat& format);
    static void writeSample(char* data, float value, const QAudioFormat& format);

    QAudioFormat m_from;
    QAudioFormat m_to;
    // The last source frame of the previous packet and where the next output frame lies after it,
    // in source frames.
    std::vector<float> m_previous;
    double m_phase = 0.0;
};

} // namespace Velora
