/*
 * Mixes interleaved PCM to mono once, in the constructor; the measurements then only read that
 * buffer and give 0 when it is empty.
 */
#include "tests/support/ToneMeter.h"

#include <QtEndian>

#include <cmath>

namespace Velora::Test {

ToneMeter::ToneMeter(const QByteArray& samples, int sampleRate, int channels) : m_sampleRate(sampleRate)
{
    // Two bytes per sample: 4410 bytes of stereo make 1102 frames and the partial last one is
    // dropped. The channel count must not be zero.
    const int frames = samples.size() / (2 * channels);
    m_mono.reserve(frames);
    for (int f = 0; f < frames; ++f) {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
            sum += qFromLittleEndian<qint16>(samples.constData() + (f * channels + c) * 2) / 32768.0;
        m_mono.append(sum / channels);
    }
}

double ToneMeter::rms() const
{
    if (m_mono.isEmpty())
        return 0.0;
    double sum = 0.0;
    for (double s : m_mono)
        sum += s * s;
    return std::sqrt(sum / m_mono.size());
}

double ToneMeter::amplitudeAt(double frequency) const
{
    if (m_mono.isEmpty())
        return 0.0;
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / m_sampleRate);
    double previous = 0.0, beforePrevious = 0.0;
    for (double s : m_mono) {
        const double current = s + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power =
        previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // A sine of amplitude A over N samples has magnitude near A*N/2, hence the factor 2/N.
    // Rounding can push the power slightly below zero, so it is clamped.
    return 2.0 * std::sqrt(std::max(power, 0.0)) / m_mono.size();
}

} // namespace Velora::Test
