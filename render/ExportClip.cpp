/*
 * Holds the state one clip's export works with and turns its outcomes into progress signals, log
 * lines and an error text. setClip must come first, since the other calls use the item and
 * settings unchecked; openReader must then run before reader() or endedEarly. The running flag
 * belongs to the caller and is only read here.
 */
#include "render/ExportClip.h"

#include "libav/HundredNanoseconds.h"
#include "libav/StreamDecoder.h"
#include "media/WinSourceReader.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "render/OffscreenRenderer.h"
#include "render/ScopedContext.h"
#include "render/t_OutputSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>

namespace Velora {

ExportClip::ExportClip(OffscreenRenderer& renderer, std::atomic<bool>* running)
    : m_renderer(renderer), m_running(running)
{
}

// Defined here because the unique_ptr needs the complete WinSourceReader type, which the header
// only declares.
ExportClip::~ExportClip() = default;

void ExportClip::setClip(const SequenceItem* item, const t_OutputSettings* settings)
{
    m_item = item;
    m_settings = settings;
}

bool ExportClip::openReader()
{
    // A reader opened earlier is deleted here, so references obtained from reader() do not outlive
    // this call.
    m_reader = std::make_unique<WinSourceReader>(false);
    // No encoder waits behind an image sequence's decoder.
    if (m_settings->movie == 0)
        m_reader->setMostPictureThreads(StreamDecoder::SequencePictureThreads);
    return m_reader->initializeFromSequenceItem(const_cast<SequenceItem*>(m_item));
}

const AssetMetadata& ExportClip::asset() const
{
    return *m_item->getAsset();
}

bool ExportClip::isCurrent(const ScopedContext& context)
{
    if (context.isCurrent())
        return true;
    qWarning() << "can't make context current...";
    m_errorText = "Can't make the OpenGL context current.";
    return false;
}

void ExportClip::report(int status)
{
    // The signal carries the address of the clip's own UUID, valid only while that clip lives;
    // ExportJob's handler passes on the shot list clip's instead.
    emit m_renderer.progressUpdated(&m_item->getUuid(), status);
}

void ExportClip::critical(const char* text)
{
    critical(QString::fromUtf8(text));
}

void ExportClip::critical(const QString& text)
{
    qCritical().noquote() << text;
    m_errorText = plainText(text);
}

void ExportClip::logNewFile() const
{
    qDebug() << "New file to render:    " << m_item->getAsset()->name
             << "   with starting point:" << m_item->getStartingPoint()
             << "   and ending point: " << m_item->getEndingPoint();
    qDebug() << "Settings:" << *m_item->getSettings();
}

bool ExportClip::endedEarly(int written, double pictureEnd)
{
    const int expected = m_item->frameCount();
    // A cancelled run is short on purpose, and a full count needs no look at the times.
    if (!isRunning() || written >= expected)
        return false;
    const AssetMetadata* asset = m_item->getAsset();
    const double framesPerSecond = double(asset->fpsNumerator) / qMax<uint32_t>(asset->fpsDenominator, 1);
    const double outPoint = m_item->getEndingPoint() / framesPerSecond * HundredNsPerSecond;
    // At 25 frames per second an out point of 100 is 4 s; pictures ending at 3.96 s are one frame
    // short.
    const double framesShort = (outPoint - pictureEnd) * framesPerSecond / HundredNsPerSecond;
    if (framesShort < 0.75)
        return false;
    // A count worked out from a duration can be a frame or two over what the picture holds; a
    // range that stops before the clip's end has its frames.
    const bool toTheEnd = m_item->getEndingPoint() >= asset->frames;
    // That one missing frame passes when the range reaches the clip's end and the count error is
    // 1, as 1 < 1.75; in a range ending sooner it is a failure.
    if (toTheEnd && framesShort < m_reader->frameCountError() + 0.75) {
        qInfo().noquote() << QString("The source's picture ended %1 frames before its estimated %2: %3 "
                                     "frames were written.")
                                 .arg(expected - written)
                                 .arg(expected)
                                 .arg(written);
        return false;
    }
    m_errorText = QString("The source ended early: %1 of %2 frames were written.").arg(written).arg(expected);
    qWarning().noquote() << m_errorText;
    return true;
}

void ExportClip::processEvents()
{
    // Handlers of queued events run inside this call, so the running flag may have changed when it
    // returns.
    QCoreApplication::processEvents();
}

QString ExportClip::plainText(const QString& text)
{
    // Only this exact spelling of the break splits the text: "a<br /> b" becomes the lines "a" and
    // "b".
    QStringList lines = text.split("<br />");
    for (QString& line : lines)
        line = line.trimmed();
    return lines.join('\n');
}

} // namespace Velora
