/*
 * Runs the sink writer as a sequence of states: open creates the file, addStream and setInputType
 * describe the streams, beginWriting opens the encoders and writes the header, finalize completes
 * the file. Between the last two, writeSample turns samples into jobs that one encoding thread
 * takes in order from m_jobs. The mutex guards m_jobs, m_failure and m_abort, and m_changed
 * signals each change of them to both sides. The streams are fixed once writing starts, so the
 * thread uses them and the muxer without the lock.
 */
#include "platform/mf/MFSinkWriterEncoder.h"

#include "libav/HundredNanoseconds.h"
#include "platform/mf/MFSinkAudioEncoder.h"
#include "platform/mf/MFSinkStreamEncoder.h"
#include "platform/mf/MFSinkVideoEncoder.h"

#include <QDebug>
#include <QFile>
#include <QThread>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace Velora {

namespace {

constexpr UINT32 MaximumChannels = 8;

// The upper bound also keeps the frame's byte count small: 16384 * 2 * 16384 is 536870912, which
// fits in 32 bits.
bool isValidFrameSize(UINT32 width, UINT32 height)
{
    // 4:2:0 needs whole chroma samples, and packed YUY2 whole pixel pairs.
    return width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0 && width <= 16384 && height <= 16384;
}

} // namespace

MFSinkWriterEncoder::MFSinkWriterEncoder(const QString& path) : m_path(path) {}

MFSinkWriterEncoder::~MFSinkWriterEncoder()
{
    // The thread uses the streams and the muxer, so it must have ended before they are freed. It
    // finishes the job in hand and drops the queued ones; after finalize it has already ended and
    // the wait returns at once.
    if (m_thread) {
        {
            QMutexLocker lock(&m_mutex);
            m_abort = true;
            m_changed.wakeAll();
        }
        m_thread->wait();
    }
    // The encoders were built on m_muxer, so they go before it.
    m_streams.clear();
    if (m_muxer) {
        // avio_closep leaves a null pointer behind and accepts one, so a file that completeFile
        // has closed is not closed twice.
        avio_closep(&m_muxer->pb);
        avformat_free_context(m_muxer);
    }
}

HRESULT MFSinkWriterEncoder::open()
{
    if (m_state != Created)
        return InvalidRequest;
    // The format is named outright, so the path's extension does not choose it.
    if (avformat_alloc_output_context2(&m_muxer, nullptr, "mov", nullptr) < 0 || !m_muxer)
        return E_OUTOFMEMORY;
    // The "file:" protocol keeps a name such as "http:x.mov" a local file.
    const QByteArray url = "file:" + QFile::encodeName(m_path);
    // An existing file of this name is emptied here, before any stream is known.
    const int error = avio_open(&m_muxer->pb, url.constData(), AVIO_FLAG_WRITE);
    if (error < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(error, text, sizeof(text));
        qWarning("Sink writer: cannot create %s: %s", url.constData(), text);
        return MFSinkStreamEncoder::resultOf(error);
    }
    m_state = Opened;
    return S_OK;
}

bool MFSinkWriterEncoder::isEncoded(const MFSinkStreamType& type)
{
    return type.major == MFSinkStreamType::Video || type.major == MFSinkStreamType::Audio;
}

HRESULT MFSinkWriterEncoder::checkOutputType(const MFSinkStreamType& output)
{
    switch (output.major) {
    case MFSinkStreamType::Video:
        if (output.subtype != MFSinkStreamType::H264 || !isValidFrameSize(output.width, output.height) ||
            !output.frameRateNumerator || !output.frameRateDenominator)
            return InvalidMediaType;
        return S_OK;
    case MFSinkStreamType::Audio:
        if (output.subtype != MFSinkStreamType::AAC || !output.samplesPerSecond || !output.channels ||
            output.channels > MaximumChannels)
            return InvalidMediaType;
        return S_OK;
    // Accepted without further checks; such a stream gets an index but no encoder.
    case MFSinkStreamType::OtherMajorType:
        return S_OK;
    case MFSinkStreamType::NoMajorType:
        break;
    }
    return InvalidMediaType;
}

// Only the video size must match the output. The input's frame rate, sample rate and channel count
// may differ from it and just have to be in range. setInputType calls this for video and audio
// streams alone, so what passes the video branch is audio.
HRESULT MFSinkWriterEncoder::checkInputType(const MFSinkStreamType& output, const MFSinkStreamType& input)
{
    if (input.major != output.major)
        return InvalidMediaType;
    if (input.major == MFSinkStreamType::Video) {
        // The encoder does not scale: the input is the output's size.
        if (input.subtype != MFSinkStreamType::YUY2 || input.width != output.width ||
            input.height != output.height || !input.frameRateNumerator || !input.frameRateDenominator)
            return InvalidMediaType;
        return S_OK;
    }
    if (input.subtype != MFSinkStreamType::PCM || input.bitsPerSample != 16 || !input.samplesPerSecond ||
        !input.channels || input.channels > MaximumChannels)
        return InvalidMediaType;
    return S_OK;
}

HRESULT MFSinkWriterEncoder::checkStream(DWORD index) const
{
    return index < m_streams.size() ? S_OK : InvalidStreamNumber;
}

HRESULT MFSinkWriterEncoder::addStream(const MFSinkStreamType& output, DWORD* index)
{
    if (!index)
        return E_POINTER;
    if (m_state != Opened)
        return InvalidRequest;
    const HRESULT hr = checkOutputType(output);
    if (FAILED(hr))
        return hr;
    // Reached only when the type was accepted, so a refused stream takes up no index and leaves
    // *index untouched.
    m_streams.emplace_back();
    m_streams.back().output = output;
    *index = DWORD(m_streams.size() - 1);
    return S_OK;
}

HRESULT MFSinkWriterEncoder::setInputType(DWORD index, const MFSinkStreamType& input,
                                          const MFSinkEncoderParams& params)
{
    // The index is checked before the state, so an unknown stream gives InvalidStreamNumber at any
    // stage.
    HRESULT hr = checkStream(index);
    if (FAILED(hr))
        return hr;
    if (m_state != Opened)
        return InvalidRequest;
    Stream& stream = m_streams[index];
    if (!isEncoded(stream.output))
        return S_OK;
    hr = checkInputType(stream.output, input);
    if (FAILED(hr))
        return hr;
    // The call may be repeated until beginWriting and the last accepted type counts; a refused one
    // leaves the earlier type in place.
    stream.input = input;
    stream.params = params;
    return S_OK;
}

HRESULT MFSinkWriterEncoder::openEncoders()
{
    for (Stream& stream : m_streams) {
        if (!isEncoded(stream.output))
            continue;
        // A stream whose input type was never set cannot be written.
        if (stream.input.major == MFSinkStreamType::NoMajorType)
            return InvalidMediaType;
        HRESULT hr;
        // Each branch keeps the concrete encoder type until open is done, since only the video
        // encoder takes the encoding parameters.
        if (stream.output.major == MFSinkStreamType::Video) {
            auto encoder = std::make_unique<MFSinkVideoEncoder>(m_muxer);
            hr = encoder->open(stream.output, stream.input, stream.params);
            stream.encoder = std::move(encoder);
        } else {
            auto encoder = std::make_unique<MFSinkAudioEncoder>(m_muxer);
            hr = encoder->open(stream.output, stream.input);
            stream.encoder = std::move(encoder);
        }
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT MFSinkWriterEncoder::beginWriting()
{
    if (m_state != Opened || m_streams.empty())
        return InvalidRequest;
    // The encoders come before the header, because libavformat needs the streams and their
    // parameters when it writes it.
    HRESULT hr = openEncoders();
    if (FAILED(hr))
        return hr;
    const int error = avformat_write_header(m_muxer, nullptr);
    if (error < 0) {
        qWarning("Sink writer: cannot write the header of %s", qUtf8Printable(m_path));
        return MFSinkStreamEncoder::resultOf(error);
    }
    m_state = Writing;
    // Started last, since no packet may reach the muxer before its header. A failure above leaves
    // the state at Opened, so samples are still refused.
    m_thread.reset(QThread::create([this] { encodeQueued(); }));
    m_thread->start();
    return S_OK;
}

// Takes the lock because the encoding thread writes m_failure. The first failure stays for the
// rest of the writer's life.
HRESULT MFSinkWriterEncoder::failure() const
{
    QMutexLocker lock(&m_mutex);
    return m_failure;
}

HRESULT MFSinkWriterEncoder::queue(Job job)
{
    QMutexLocker lock(&m_mutex);
    // Blocks the caller while QueueCapacity jobs wait. With one frame being encoded and two
    // queued, a further sample waits until the thread takes the next job. A failure ends the wait
    // too.
    while (m_jobs.size() >= QueueCapacity && SUCCEEDED(m_failure))
        m_changed.wait(&m_mutex);
    // Checked after the wait: once a failure is set the thread ends, and nobody would take the
    // job.
    if (FAILED(m_failure))
        return m_failure;
    m_jobs.push_back(std::move(job));
    m_changed.wakeAll();
    return S_OK;
}

void MFSinkWriterEncoder::encodeQueued()
{
    for (;;) {
        // Declared inside the loop, so the frame's bytes and owner are let go after each turn. The
        // lock taken further down is destroyed first, so that happens outside the mutex.
        Job job;
        {
            QMutexLocker lock(&m_mutex);
            while (m_jobs.empty() && !m_abort)
                m_changed.wait(&m_mutex);
            // An abort wins over jobs still queued, and no trailer is written.
            if (m_abort)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Tells a caller waiting in queue that there is room. The lock ends with this block,
            // so samples can be queued during the encoding.
            m_changed.wakeAll();
        }
        // The job without an encoder comes from finalize. As jobs are taken in order, every sample
        // queued before it has been encoded by then.
        const HRESULT hr = job.encoder
                               ? job.encoder->encode(job.data, job.time, job.duration, job.frameNumber)
                               : completeFile();
        QMutexLocker lock(&m_mutex);
        // The pending jobs are dropped with the failure, and the wake-up frees a caller blocked in
        // queue.
        if (FAILED(hr) && SUCCEEDED(m_failure)) {
            m_failure = hr;
            m_jobs.clear();
            m_changed.wakeAll();
        }
        if (!job.encoder || FAILED(m_failure))
            return;
    }
}

HRESULT MFSinkWriterEncoder::completeFile()
{
    // Encoders may still hold frames, and these must be in the file before the trailer ends it.
    for (Stream& stream : m_streams) {
        if (stream.encoder) {
            const HRESULT hr = stream.encoder->flush();
            if (FAILED(hr))
                return hr;
        }
    }
    int error = av_write_trailer(m_muxer);
    // Closed even if the trailer failed. Closing writes out what is still buffered, so it can fail
    // by itself, as on a full disk; the trailer's error is reported first.
    const int closeError = avio_closep(&m_muxer->pb);
    if (error < 0 || closeError < 0) {
        qWarning("Sink writer: cannot complete %s", qUtf8Printable(m_path));
        return MFSinkStreamEncoder::resultOf(error < 0 ? error : closeError);
    }
    return S_OK;
}

HRESULT MFSinkWriterEncoder::writeSample(DWORD index, const QByteArray& data, LONGLONG time,
                                         LONGLONG duration, std::shared_ptr<const void> owner)
{
    HRESULT hr = checkStream(index);
    if (FAILED(hr))
        return hr;
    if (m_state != Writing)
        return InvalidRequest;
    // Encoding runs behind the caller, so an error here usually belongs to an earlier sample.
    hr = failure();
    if (FAILED(hr))
        return hr;
    Stream& stream = m_streams[index];
    // A stream that is not encoded accepts its samples and drops them.
    if (!stream.encoder)
        return S_OK;
    // The plain pointer stays valid, as the encoders live until the destructor has waited for the
    // thread. Audio keeps its time and duration as given, NoTime included.
    Job job{stream.encoder.get(), data, std::move(owner), time, duration, 0};
    if (stream.input.major == MFSinkStreamType::Video) {
        // A 1920 x 1080 frame needs 1920 * 2 * 1080 = 4147200 bytes; more is accepted. A short
        // frame is refused before the counters below move, so it uses up no number.
        if (data.size() < qsizetype(stream.input.width) * 2 * stream.input.height)
            return E_INVALIDARG;
        // A sample without a time follows the previous one after its duration; one without a
        // duration lasts a frame at the stream's rate.
        job.time = time != NoTime ? time : stream.nextTime;
        // Catches 0 as well as NoTime. At 30000/1001 frames a second this gives 333667 units,
        // rounded to the nearest.
        if (duration <= 0)
            job.duration = av_rescale(HundredNsPerSecond, stream.input.frameRateDenominator,
                                      stream.input.frameRateNumerator);
        // The encoder counts the pictures one after the other; the file takes their own times.
        job.frameNumber = ++stream.lastFrame;
        // Kept for a following sample without a time: after one at 1000000 lasting 400000 it
        // starts at 1400000.
        stream.nextTime = job.time + job.duration;
    }
    return queue(std::move(job));
}

HRESULT MFSinkWriterEncoder::sendStreamTick(DWORD index, LONGLONG)
{
    // A gap in the stream needs nothing here: the next audio sample's time fills it with silence.
    HRESULT hr = checkStream(index);
    // Past the checks this only reports a failure of the encoding thread.
    if (SUCCEEDED(hr) && m_state != Writing)
        hr = InvalidRequest;
    return SUCCEEDED(hr) ? failure() : hr;
}

HRESULT MFSinkWriterEncoder::notifyEndOfSegment(DWORD index)
{
    // A segment's end may come more than once and closes nothing: finalising drains the encoders.
    return sendStreamTick(index, 0);
}

HRESULT MFSinkWriterEncoder::finalize()
{
    if (m_state != Writing)
        return InvalidRequest;
    // Set before the outcome is known, so a second call or a late sample is refused even if
    // completing the file fails.
    m_state = Finalized;
    const HRESULT hr = queue(Job());
    // Ends in both cases: the thread returns after the final job, and also after the failure that
    // made queue refuse it. The result of completeFile is then in m_failure.
    m_thread->wait();
    return SUCCEEDED(hr) ? failure() : hr;
}

} // namespace Velora
