#pragma once

#include "media/ClipDecoder.h"
#include "platform/WinTypes.h"
#include "platform/mf/ComPtr.h"
#include "platform/mf/MFReadWrite.h"

#include <QSize>

namespace Velora {

struct IMFMediaType;
struct IMFSample;

// A clip read through a Media Foundation source reader: packed YUY2 pictures (32-bit RGB at
// thumbnail size for the thumbnail), sound as PCM, read synchronously.
class MediaFoundationClipDecoder : public ClipDecoder
{
public:
    // enableVideoProcessing: thumbnail mode. mostPictureThreads: the most threads its picture
    // decoder takes.
    MediaFoundationClipDecoder(AssetMetadata* metadata, bool enableVideoProcessing, int mostPictureThreads);
    ~MediaFoundationClipDecoder() override;

    bool open() override;
    bool fill(std::unique_ptr<Frame>* thumbnail) override;
    std::unique_ptr<Frame> readFrame(ReadEnd* end) override;
    std::unique_ptr<AudioPacket> readSound(unsigned int endingPoint) override;
    bool seek(int64_t time) override;
    void rewind() override;
    bool holdsVideoDecoder() const override { return m_reader != nullptr; }
    bool endingPointApplies(unsigned int endingPoint) const override;
    const char* endOfStreamMessage() const override { return "End of stream reached"; }
    uint32_t frameCountError() const override;
    IMFSourceReader* mediaFoundationReader() const override { return m_reader; }

protected:
    int64_t readDuration() override;

private:
    bool createReader();
    bool openStreams();
    bool setOutputStreams(bool thumbnail);
    bool setOutputAudioStream(bool readFormat);
    static HRESULT convertAudioTypeToPCM(IMFMediaType* in, IMFMediaType** out);
    static HRESULT createPCMAudioType(UINT32 sampleRate, UINT32 bitsPerSample, UINT32 channels,
                                      IMFMediaType** out);
    void getInfoFromFile(bool thumbnailPass);
    // A value of the reader's presentation or of one stream, as a number; false when it has none.
    bool presentationValue(DWORD stream, REFGUID attribute, LONGLONG* value) const;
    // Media Foundation positions as well as it can; false only without a reader.
    bool position(int64_t time);
    bool selectOnly(DWORD stream);
    HRESULT readSample(DWORD stream, DWORD* flags, LONGLONG* time, IMFSample** sample);

    ComPtr<IMFSourceReader> m_reader;
    bool m_enableVideoProcessing;
    int m_mostPictureThreads;
    QSize m_thumbnailSize;
    // Made while the record is filled, handed out when it is.
    std::unique_ptr<Frame> m_thumbnail;
};

} // namespace Velora
