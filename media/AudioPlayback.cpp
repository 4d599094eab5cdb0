#include "media/AudioPlayback.h"

#include "media/AudioPacket.h"
#include "media/MetadataManager.h"
#include "media/SourceReader.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QDebug>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Velora {

namespace {

// Long enough for a decode of a large file on a loaded machine; a record still empty then is
// played as a clip without sound rather than blocking the window for ever.
constexpr unsigned long MetadataWaitMs = 30000;
// A second of sound in the device rides out the GUI thread's longest frames.
constexpr qint64 DeviceBufferMicroseconds = 1000000;
// The sound kept queued ahead of the device: a GUI thread busy with a slow frame for less than
// this does not starve it. Each tick tops it up, one packet a tick once it is reached.
constexpr qint64 LeadMicroseconds = 250000;
// Topping up after a long stall stops at the device's second anyway.
constexpr int MaxPacketsAtOnce = 48;

} // namespace

AudioPlayback::AudioPlayback(SourceReader* reader) : m_reader(reader)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AudioPlayback::render);
}

AudioPlayback::~AudioPlayback()
{
    reset();
}

float AudioPlayback::nextInterval(int packetMs, float gapMs)
{
    const float interval = float(packetMs) - gapMs;
    return interval > 0.0f ? interval : 0.0f;
}

void AudioPlayback::reset()
{
    if (m_output) {
        m_output->stop();
        m_output->reset();
        m_output.reset();
    }
    m_device = nullptr;
    m_pending.clear();
    m_stopwatch.stop();
    m_timer.stop();
    m_format = QAudioFormat();
    m_converter = AudioFormatConverter();
    m_paused = true;
    m_interval = 0.0f;
    m_packetMs = -1;
    m_runOut = false;
    m_loggedError = QAudio::NoError;
}

void AudioPlayback::currentItemChanged(SequenceItem* item)
{
    AssetMetadata* asset = item ? item->getAsset() : nullptr;
    if (!asset)
        return;
    // The metadata service wakes us when the record is filled. Processing events here instead
    // could run a clip change that deletes the output being set up.
    if (!MetadataManager::instance()->waitUntilFilled(asset, MetadataWaitMs)) {
        qWarning() << "Audio settings of" << asset->name << "not known in time, playing without sound";
        return;
    }
    if (!asset->valid || !asset->hasAudio || asset->sampleRate <= 0 || asset->channels <= 0 ||
        asset->bitsPerSample <= 0)
        return;

    QAudioFormat source;
    source.setSampleRate(asset->sampleRate);
    source.setChannelCount(asset->channels);
    source.setSampleSize(asset->bitsPerSample);
    source.setCodec(QStringLiteral("audio/pcm"));
    source.setByteOrder(QAudioFormat::LittleEndian);
    source.setSampleType(QAudioFormat::SignedInt);
    m_format = source;

    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    if (device.isNull()) {
        qDebug() << "No audio output device, playing without sound";
        m_format = QAudioFormat();
        return;
    }
    qDebug() << "Available audio codecs" << device.supportedCodecs();
    if (!device.isFormatSupported(m_format)) {
        qWarning() << "Audio format not fully supported - using nearest nearest";
        m_format = device.nearestFormat(m_format);
    }
    qDebug() << m_format;
    m_converter = AudioFormatConverter(source, m_format);
    if (!m_converter.isIdentity() && !m_converter.isValid()) {
        qWarning() << "Audio format" << m_format << "cannot be played from" << source;
        m_format = QAudioFormat();
        m_converter = AudioFormatConverter();
        return;
    }

    m_output = std::make_unique<QAudioOutput>(device, m_format, this);
    m_output->setBufferSize(m_format.bytesForDuration(DeviceBufferMicroseconds));
    m_packetMs = int(asset->audioStart);
    m_device = m_output->start();
    if (!m_device) {
        // No sound server: silence, not an error the user has to see.
        qDebug() << "Audio output could not be opened:" << m_output->error();
        m_output.reset();
        return;
    }
    m_output->resume();
    render();
    if (m_output->error() != QAudio::NoError && m_output->error() != QAudio::UnderrunError)
        qWarning() << "Error while initializing QAudioOutput";
}

void AudioPlayback::setPlayState(bool paused)
{
    m_paused = paused;
    if (!paused)
        m_loggedError = QAudio::NoError;
    if (!m_output)
        return;
    if (paused) {
        m_output->suspend();
    } else {
        m_output->resume();
        render();
    }
}

void AudioPlayback::render()
{
    m_stopwatch.stop();
    const float gap = float(m_stopwatch.elapsedMilliseconds());
    if (!m_paused && m_output) {
        // At least one packet a tick, and as many as keep the lead queued: a tick held up by
        // the GUI thread (a long frame) also passes on the packets played meanwhile, so that
        // the sound neither starves nor drifts.
        for (int packet = 0; packet <= MaxPacketsAtOnce; ++packet) {
            if (packet > 0 && queuedMicroseconds() >= LeadMicroseconds)
                break;
            if (m_pending.isEmpty() && !takeNextPacket())
                break;
            const QAudio::State state = m_output->state();
            if (m_pending.isEmpty() || !m_device || state == QAudio::StoppedState ||
                state == QAudio::SuspendedState)
                break;
            const qint64 written = m_device->write(m_pending);
            if (written > 0)
                m_pending.remove(0, int(written));
            if (!m_pending.isEmpty())
                break; // the device is full: it sets the pace
        }
        m_stopwatch.start();
        m_interval = nextInterval(m_packetMs, gap);
        m_timer.start(int(m_interval));
    }
    // The device keeps reporting an error (an underrun whenever the sound runs dry) at every
    // tick: each one is logged once a playback.
    if (m_output && m_output->error() != QAudio::NoError && m_output->error() != m_loggedError) {
        m_loggedError = m_output->error();
        qWarning() << "Audio error:" << m_loggedError;
    }
}

bool AudioPlayback::takeNextPacket()
{
    const std::unique_ptr<AudioPacket> packet(m_reader->getNextAudioBuffer());
    m_runOut = !packet;
    if (!packet) {
        qDebug() << "audioPacket null";
        return false;
    }
    if (packet->data)
        m_pending = m_converter.convert(*packet->data);
    m_packetMs = packet->durationMs;
    return true;
}

void AudioPlayback::handleStateChanged(QAudio::State state)
{
    qWarning() << "state = " << state;
}

qint64 AudioPlayback::queuedMicroseconds() const
{
    return m_output ? m_format.durationForBytes(m_output->bufferSize() - m_output->bytesFree()) : 0;
}

qint64 AudioPlayback::playedMicroseconds() const
{
    if (!m_output)
        return 0;
    // Until the server first asks for sound, the free space it reports is not the buffer's, and
    // the queue looks longer than what was written.
    const qint64 taken = m_output->processedUSecs();
    return std::max<qint64>(0, taken - std::min(queuedMicroseconds(), taken));
}

} // namespace Velora
