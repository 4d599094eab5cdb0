#pragma once

#include <QMap>
#include <QObject>

namespace Velora {

class AssetMetadata;
struct AudioPacket;
class Frame;
class SequenceItem;

// The decoder of one clip. A reader is used by one thread at a time and has no lock of its own.
class SourceReader : public QObject
{
    Q_OBJECT

public:
    SourceReader() = default;

    virtual bool initializeFromMetadata(AssetMetadata* metadata) = 0;
    virtual bool initializeFromSequenceItem(SequenceItem* item) = 0;
    virtual bool fillMetadata() = 0;
    virtual Frame* getNextFrame(bool loop) = 0;
    virtual AudioPacket* getNextAudioBuffer() = 0;
    virtual Frame* takeCurrentFrame() = 0;
    virtual void close() = 0;
    virtual void setStartingPoint(unsigned int frame) = 0;
    virtual void setEndingPoint(unsigned int frame) = 0;
    virtual void initializeApiTable() = 0;

    AssetMetadata* getMetadata() const { return m_metadata; }
    unsigned int getStartingPoint() const { return m_startingPoint; }
    unsigned int getEndingPoint() const { return m_endingPoint; }
    // 0 none, 1 Media Foundation, 2 FFmpeg.
    int getApi() const { return m_api; }

public Q_SLOTS:
    virtual void setCurrentPositionFromSlider(int frame, bool precise) = 0;
    void setCurrentPositionFromSlider(int frame) { setCurrentPositionFromSlider(frame, false); }

protected:
    AssetMetadata* m_metadata = nullptr;
    unsigned int m_startingPoint = 0;
    unsigned int m_endingPoint = 0;
    QMap<int, int> m_apiTable;
    int m_api = 0;
};

} // namespace Velora
