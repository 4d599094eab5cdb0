#pragma once

#include <QByteArray>
#include <QVector>

namespace Velora::Test {

// Measures interleaved signed 16-bit little-endian sound, channels mixed to mono.
class ToneMeter
{
public:
    ToneMeter(const QByteArray& samples, int sampleRate, int channels);

    int frames() const { return int(m_mono.size()); }
    // Root mean square of the whole signal, full scale 1.
    double rms() const;
    // Amplitude of the signal's component at a frequency (Goertzel), full scale 1.
    double amplitudeAt(double frequency) const;

private:
    QVector<double> m_mono;
    int m_sampleRate;
};

} // namespace Velora::Test
