/*
 * Turns packets of interleaved PCM from one format into another by way of float samples. convert
 * reads each sample, maps the channels of its frame to the target's layout, resamples if the rates
 * differ and writes the result in the target's type. When the rates differ, the last frame and a
 * fractional position carry over to the next call, so packets must come in stream order, with a
 * reset wherever the stream breaks.
 */
#include "media/AudioFormatConverter.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Velora {

AudioFormatConverter::AudioFormatConverter(const QAudioFormat& from, const QAudioFormat& to)
    : m_from(from), m_to(to)
{
}

bool AudioFormatConverter::isConvertible(const QAudioFormat& format)
{
    if (!format.isValid() || format.codec() != QLatin1String("audio/pcm") || format.channelCount() < 1)
        return false;
    switch (format.sampleType()) {
    case QAudioFormat::SignedInt:
    case QAudioFormat::UnSignedInt:
        // Other sizes, such as 24 bits, must be refused: readSample and writeSample handle
        // whatever is not 8 or 16 bits as 32.
        return format.sampleSize() == 8 || format.sampleSize() == 16 || format.sampleSize() == 32;
    case QAudioFormat::Float:
        return format.sampleSize() == 32;
    default:
        return false;
    }
}

bool AudioFormatConverter::isValid() const
{
    return isConvertible(m_from) && isConvertible(m_to);
}

bool AudioFormatConverter::isIdentity() const
{
    return m_from == m_to;
}

void AudioFormatConverter::reset()
{
    m_previous.clear();
    m_phase = 0.0;
}

float AudioFormatConverter::readSample(const char* data, const QAudioFormat& format)
{
    const bool little = format.byteOrder() == QAudioFormat::LittleEndian;
    const bool isSigned = format.sampleType() == QAudioFormat::SignedInt;
    switch (format.sampleSize()) {
    case 8: {
        const uint8_t byte = uint8_t(*data);
        // Unsigned samples are silent at mid-range: 128 gives 0, and 0 gives -1.
        return isSigned ? int8_t(byte) / 128.0f : (int(byte) - 128) / 128.0f;
    }
    case 16: {
        const quint16 raw = little ? qFromLittleEndian<quint16>(data) : qFromBigEndian<quint16>(data);
        return isSigned ? qint16(raw) / 32768.0f : (int(raw) - 32768) / 32768.0f;
    }
    default: {
        const quint32 raw = little ? qFromLittleEndian<quint32>(data) : qFromBigEndian<quint32>(data);
        if (format.sampleType() == QAudioFormat::Float) {
            float value;
            std::memcpy(&value, &raw, sizeof value);
            return value;
        }
        // Worked out in double, since a float's 24-bit mantissa cannot hold every 32-bit integer;
        // it is rounded once, at the end.
        return float(isSigned ? double(qint32(raw)) / 2147483648.0
                              : (double(raw) - 2147483648.0) / 2147483648.0);
    }
    }
}

void AudioFormatConverter::writeSample(char* data, float value, const QAudioFormat& format)
{
    const bool little = format.byteOrder() == QAudioFormat::LittleEndian;
    const bool isSigned = format.sampleType() == QAudioFormat::SignedInt;
    // Values beyond full scale are cut off here, as they would not fit the integer types below;
    // float output is limited too.
    const double v = std::clamp(double(value), -1.0, 1.0);
    switch (format.sampleSize()) {
    case 8: {
        // 1.0 would give 128, which int8_t cannot hold, so it becomes 127, while -1.0 gives -128.
        // Adding 128 moves that range to 0 to 255.
        const int s = int(std::lround(std::min(v * 128.0, 127.0)));
        *data = char(isSigned ? int8_t(s) : uint8_t(s + 128));
        break;
    }
    case 16: {
        const int s = int(std::lround(std::min(v * 32768.0, 32767.0)));
        const quint16 raw = isSigned ? quint16(qint16(s)) : quint16(s + 32768);
        little ? qToLittleEndian(raw, data) : qToBigEndian(raw, data);
        break;
    }
    default: {
        quint32 raw;
        if (format.sampleType() == QAudioFormat::Float) {
            const float f = float(v);
            std::memcpy(&raw, &f, sizeof raw);
        } else {
            const int64_t s = std::llround(std::min(v * 2147483648.0, 2147483647.0));
            raw = isSigned ? quint32(qint32(s)) : quint32(s + 2147483648LL);
        }
        little ? qToLittleEndian(raw, data) : qToBigEndian(raw, data);
        break;
    }
    }
}

QByteArray AudioFormatConverter::convert(const QByteArray& input)
{
    // An unconvertible pair also returns the input unchanged. Past this point sample sizes and
    // channel counts are above zero, so the divisions below are defined.
    if (isIdentity() || !isValid())
        return input;
    const int inChannels = m_from.channelCount();
    const int outChannels = m_to.channelCount();
    const int inBytes = m_from.sampleSize() / 8;
    const int outBytes = m_to.sampleSize() / 8;
    const int inFrames = input.size() / (inBytes * inChannels);

    // Source frames in the target's channel layout, after the one held from the last packet.
    std::vector<float> frames(m_previous);
    frames.reserve(m_previous.size() + size_t(inFrames) * outChannels);
    std::vector<float> in(inChannels);
    for (int f = 0; f < inFrames; ++f) {
        const char* frame = input.constData() + size_t(f) * inBytes * inChannels;
        for (int c = 0; c < inChannels; ++c)
            in[c] = readSample(frame + c * inBytes, m_from);
        if (inChannels == outChannels) {
            frames.insert(frames.end(), in.begin(), in.end());
        } else if (inChannels == 1) {
            frames.insert(frames.end(), outChannels, in[0]);
        } else if (outChannels == 1) {
            float sum = 0.0f;
            for (float s : in)
                sum += s;
            frames.push_back(sum / inChannels);
        } else {
            for (int c = 0; c < outChannels; ++c)
                frames.push_back(c < inChannels ? in[c] : 0.0f);
        }
    }
    const size_t count = frames.size() / outChannels;
    // Reached with no whole input frame and none held; going on would make count - 1 wrap round.
    if (count == 0)
        return {};

    QByteArray output;
    if (m_from.sampleRate() == m_to.sampleRate()) {
        output.resize(int((count - m_previous.size() / outChannels) * outChannels * outBytes));
        char* out = output.data();
        for (size_t i = m_previous.size(); i < frames.size(); ++i, out += outBytes)
            writeSample(out, frames[i], m_to);
        m_previous.clear();
        return output;
    }
    // Source frames per output frame: 22050 to 44100 Hz gives 0.5. Four frames from phase 0 then
    // yield seven outputs, at 0 to 3, and t ends at 3.5, so 0.5 is carried over.
    const double step = double(m_from.sampleRate()) / m_to.sampleRate();
    const size_t last = count - 1;
    double t = m_phase;
    const size_t expected = t <= double(last) ? size_t((double(last) - t) / step) + 1 : 0;
    output.reserve(int(expected * outChannels * outBytes));
    char sample[4];
    for (; t <= double(last); t += step) {
        const size_t i = size_t(t);
        const double fraction = t - double(i);
        // At t equal to last there is no following frame; the fraction is 0 then, and the limit
        // keeps the read inside frames.
        const size_t j = std::min(i + 1, last);
        for (int c = 0; c < outChannels; ++c) {
            const float a = frames[i * outChannels + c];
            const float b = frames[j * outChannels + c];
            writeSample(sample, float(a + (b - a) * fraction), m_to);
            output.append(sample, outBytes);
        }
    }
    // The next packet starts after the last frame, which is kept to interpolate towards it.
    m_phase = t - double(last);
    // The loop leaves t past last, so the phase is above 0 and the held frame, index 0 next time,
    // is not output twice.
    m_previous.assign(frames.end() - outChannels, frames.end());
    return output;
}

} // namespace Velora
