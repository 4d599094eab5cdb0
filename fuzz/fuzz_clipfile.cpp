// The bytes of a clip file, as the program reads every clip it is given: the metadata lookup
// the metadata service runs (the record's frame count, rotation, colour matrix and thumbnail),
// then the filled record opened as the viewer and the export open it, and its first frames and
// sound read. The first byte picks the file's extension (its low three bits), whether the clip
// opens at its middle as a trimmed clip does (bit 3), and the decoder tried first: Media
// Foundation's, or FFmpeg's with bit 4 (one decoder an input keeps the executions quick).
#include "fuzz/FuzzSupport.h"
#include "libav/LocalMediaInput.h"
#include "media/AudioPacket.h"
#include "media/Frame.h"
#include "media/MetadataReader.h"
#include "media/WinSourceReader.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QWaitCondition>

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>

namespace {

using namespace Velora;

// Opens every clip with the given decoder first; the other one stays the fallback.
class ReaderWithDecoder : public WinSourceReader
{
public:
    ReaderWithDecoder(DecodingApi api, const QList<int>& videoTags) : WinSourceReader(false)
    {
        // Tags the table does not hold go to FFmpeg.
        m_apiTable.clear();
        if (api == DecodingApi::MediaFoundation) {
            for (const int tag : videoTags)
                m_apiTable.insert(tag, int(api));
        }
    }
};

QList<int> videoTagsOf(const QString& path)
{
    QList<int> tags;
    AVFormatContext* format = nullptr;
    if (LocalMediaInput::open(path, &format) < 0)
        return tags;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                tags << int(format->streams[i]->codecpar->codec_tag);
        }
    }
    LocalMediaInput::close(&format);
    return tags;
}

void readFirstFrames(WinSourceReader& reader)
{
    for (int i = 0; i < 3; ++i) {
        const std::unique_ptr<Frame> frame(reader.getNextFrame(false));
        if (!frame)
            break;
    }
    for (int i = 0; i < 3; ++i) {
        const std::unique_ptr<AudioPacket> packet(reader.getNextAudioBuffer());
        if (!packet)
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString folder = Fuzz::scratch() + QStringLiteral("/clips");
    static const bool made = QDir().mkpath(folder);
    static MetadataQueue queue(MetadataQueue::OnStop::Discard);
    static QWaitCondition filled;
    static MetadataReader lookup(&queue, &filled);
    static const char* const extensions[] = {"mp4", "mov", "mkv", "ts", "avi", "m4v", "mpg", "webm"};
    if (!made || size < 1)
        return 0;
    const uint8_t choice = data[0];
    AssetMetadata record;
    record.name = QStringLiteral("clip.") + QLatin1String(extensions[choice & 7]);
    record.path = folder + QLatin1Char('/') + record.name;
    record.id = QCryptographicHash::hash(record.path.toUtf8(), QCryptographicHash::Md5);
    if (!Fuzz::writeFile(record.path, Fuzz::bytesOf(data + 1, size - 1)))
        return 0;
    lookup.doItAll(&record);
    if (!record.valid)
        return 0;
    const DecodingApi api = (choice & 16) ? DecodingApi::FFmpeg : DecodingApi::MediaFoundation;
    ClipSettings settings;
    const uint start = (choice & 8) && record.frames > 1 ? record.frames / 2 : 0;
    SequenceItem item(&record, &settings, start, record.frames);
    ReaderWithDecoder reader(api,
                             api == DecodingApi::MediaFoundation ? videoTagsOf(record.path) : QList<int>());
    reader.setEndingPoint(record.frames);
    if (reader.initializeFromSequenceItem(&item))
        readFirstFrames(reader);
    return 0;
}
