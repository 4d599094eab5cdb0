#pragma once

#include "platform/mf/MFSinkStreamType.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <deque>
#include <memory>
#include <vector>

struct AVFormatContext;
class QThread;

namespace Velora {

class MFSinkStreamEncoder;

// The encoding core of the sink writer: H.264 and AAC streams in a QuickTime file, over
// libavformat and libavcodec. Samples are handed to an encoding thread through a small
// bounded queue, so that the caller can prepare the next frame while one is encoded.
// The calls are made from one thread; results of the encoding thread surface at the next call.
class MFSinkWriterEncoder
{
public:
    // Media Foundation's result codes for the refusals of this writer.
    static constexpr HRESULT InvalidRequest = static_cast<HRESULT>(0xC00D36B2u);
    static constexpr HRESULT InvalidStreamNumber = static_cast<HRESULT>(0xC00D36B3u);
    static constexpr HRESULT InvalidMediaType = static_cast<HRESULT>(0xC00D36B4u);
    static constexpr LONGLONG NoTime = -1;
    static constexpr size_t QueueCapacity = 2;

    explicit MFSinkWriterEncoder(const QString& path);
    // Closes the file; one that was not finalised is left as far as it was written.
    ~MFSinkWriterEncoder();
    MFSinkWriterEncoder(const MFSinkWriterEncoder&) = delete;
    MFSinkWriterEncoder& operator=(const MFSinkWriterEncoder&) = delete;

    // Creates the file.
    HRESULT open();
    // Stream indices follow the order of the calls; other major types are accepted as
    // pass-through streams, which take no samples.
    HRESULT addStream(const MFSinkStreamType& output, DWORD* index);
    HRESULT setInputType(DWORD index, const MFSinkStreamType& input, const MFSinkEncoderParams& params);
    HRESULT beginWriting();
    // time and duration in 100-ns units, NoTime when the sample has none. Video samples are one
    // packed YUY2 frame of the input size; audio samples are interleaved signed 16-bit. owner,
    // when given, keeps the bytes of a data that does not own them (QByteArray::fromRawData)
    // until they are encoded, so that a frame is queued without a copy.
    HRESULT writeSample(DWORD index, const QByteArray& data, LONGLONG time, LONGLONG duration,
                        std::shared_ptr<const void> owner = nullptr);
    HRESULT sendStreamTick(DWORD index, LONGLONG time);
    HRESULT notifyEndOfSegment(DWORD index);
    // Drains the encoders, waits for the encoding thread and completes the file.
    HRESULT finalize();

private:
    enum State
    {
        Created,
        Opened,
        Writing,
        Finalized
    };
    struct Stream
    {
        MFSinkStreamType output;
        MFSinkStreamType input;
        MFSinkEncoderParams params;
        std::unique_ptr<MFSinkStreamEncoder> encoder;
        LONGLONG lastFrame = -1;
        LONGLONG nextTime = 0;
    };
    struct Job
    {
        MFSinkStreamEncoder* encoder = nullptr; // null: drain and complete the file
        QByteArray data;
        std::shared_ptr<const void> owner;
        LONGLONG time = 0;
        LONGLONG duration = 0;
        LONGLONG frameNumber = 0;
    };

    static bool isEncoded(const MFSinkStreamType& type);
    static HRESULT checkOutputType(const MFSinkStreamType& output);
    static HRESULT checkInputType(const MFSinkStreamType& output, const MFSinkStreamType& input);
    HRESULT checkStream(DWORD index) const;
    HRESULT openEncoders();
    HRESULT completeFile();
    HRESULT queue(Job job);
    void encodeQueued();
    HRESULT failure() const;

    QString m_path;
    State m_state = Created;
    AVFormatContext* m_muxer = nullptr;
    std::vector<Stream> m_streams;
    std::unique_ptr<QThread> m_thread;

    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    std::deque<Job> m_jobs;
    HRESULT m_failure = S_OK;
    bool m_abort = false;
};

} // namespace Velora
