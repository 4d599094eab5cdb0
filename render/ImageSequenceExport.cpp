#include "render/ImageSequenceExport.h"

#include "libav/HundredNanoseconds.h"
#include "media/Frame.h"
#include "media/WinSourceReader.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"
#include "render/ExportClip.h"
#include "render/ExportNaming.h"
#include "render/OffscreenRenderer.h"
#include "render/ScopedContext.h"
#include "render/TiffWriterPool.h"
#include "render/WriteFailure.h"
#include "render/t_OutputSettings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cmath>

namespace Velora {

namespace {

// 72 dots an inch, the height's resolution of a file whose pixels are not square.
constexpr int DotsPerMeter = 2835;

} // namespace

ImageSequenceExport::ImageSequenceExport(ExportClip& clip, std::unique_ptr<Frame>& currentFrame)
    : m_clip(clip), m_currentFrame(currentFrame)
{
}

bool ImageSequenceExport::run()
{
    OffscreenRenderer& renderer = m_clip.renderer();
    WinSourceReader& reader = m_clip.reader();
    const ExportNaming naming = renderer.naming();
    // An existing folder is skipped before the job when overwriting is off.
    if (!m_output.create(naming.imageSequenceFolder(), PendingOutput::Kind::Sequence,
                         naming.sequenceFiles())) {
        const QString reason = WriteFailure::reasonFor(naming.imageSequenceFolder());
        if (reason.isEmpty()) {
            m_clip.critical("Can't create the folder chosen. <br /> Canceling rendering now");
            m_clip.setErrorText(m_clip.errorText() + "\n" + m_output.failure());
        } else {
            m_clip.critical(
                QString("Can't create the folder chosen: %1<br />Canceling rendering now").arg(reason));
        }
        return false;
    }
    const QString pattern = naming.imageFilePattern(m_output.path());
    if (!reader.setCurrentPosition(m_clip.item().getStartingPoint(), true)) {
        m_clip.critical("Can't set current frame position on renderer. <br /> Canceling rendering now");
        return false;
    }
    m_clip.report(0);
    ExportClip::processEvents();
    if (m_clip.isRunning()) {
        m_currentFrame.reset(reader.getNextFrame(false));
        m_clip.logNewFile();
    }
    const QSize size = renderer.outputSize();
    const AssetMetadata& asset = m_clip.asset();
    // Files of the source's own size keep its pixels' shape, in their resolution.
    const bool ownPixels = asset.isOwnSize(size) && asset.hasNonSquarePixels();
    int count = 0;
    int firstNumber = 0;
    // Where the last picture written ends, in the clip's time (100 ns).
    double pictureEnd = 0.0;
    const double framePeriod =
        double(HundredNsPerSecond) * asset.fpsDenominator / qMax<uint32_t>(asset.fpsNumerator, 1);
    bool failed = false;
    // Files are encoded on the pool while the next frames are graded.
    TiffWriterPool writers;
    while (m_currentFrame && m_clip.isRunning() && !writers.hasFailed()) {
        QImage image = writers.picture(size.width(), size.height(), QImage::Format_RGBA8888);
        if (ownPixels) {
            image.setDotsPerMeterY(DotsPerMeter);
            image.setDotsPerMeterX(int(std::lround(double(DotsPerMeter) * asset.pixelAspectDenominator /
                                                   asset.pixelAspectNumerator)));
        }
        std::unique_ptr<Frame> next;
        {
            const ScopedContext context = renderer.currentContext();
            if (!m_clip.isCurrent(context)) {
                failed = true;
                break;
            }
            renderer.drawSequenceFrame();
            // The next frame decodes while the grade is drawn.
            next.reset(m_clip.isRunning() ? reader.getNextFrame(false) : nullptr);
            renderer.readRGBAFrame(image.bits());
        }
        // One file a picture, numbered on from the first picture's frame number: where the
        // pictures do not keep to the clip's rate, two can fall nearest one frame number and a
        // number can have none, and the sequence still holds every picture once, without gaps.
        if (count == 0)
            firstNumber = m_currentFrame->frameNumber;
        pictureEnd = double(m_currentFrame->timestamp) +
                     (m_currentFrame->duration > 0 ? double(m_currentFrame->duration) : framePeriod);
        writers.write(std::move(image), ExportNaming::imageFileName(pattern, firstNumber + count));
        m_clip.report(++count);
        ExportClip::processEvents();
        if (!m_clip.isRunning())
            break;
        m_currentFrame = std::move(next);
    }
    // A sequence with a missing frame is not a finished sequence.
    if (!writers.finish()) {
        m_clip.setErrorText(QString("Can't write the image file %1: %2")
                                .arg(QFileInfo(writers.failedFile()).fileName(), writers.failure()));
        failed = true;
    }
    m_currentFrame.reset();
    if (failed)
        return false;
    if (m_clip.endedEarly(count, pictureEnd)) {
        // As for a movie: a short sequence is not kept.
        discard();
        return false;
    }
    if (!publish(m_clip.isRunning()))
        return false;
    if (m_clip.isRunning()) {
        m_clip.report(RenderStatus::Done);
        ExportClip::processEvents();
    }
    return true;
}

bool ImageSequenceExport::publish(bool complete)
{
    // A part of a sequence never takes the place of an earlier export's whole one.
    if (!complete && QFileInfo::exists(m_output.finalPath())) {
        qInfo().noquote() << "The cancelled sequence is not kept: an earlier one is at"
                          << m_output.finalPath();
        discard();
        return true;
    }
    if (m_output.publish(m_clip.settings().skipExisting == 0))
        return true;
    m_clip.setErrorText(QString("The sequence could not take its name: %1").arg(m_output.failure()));
    return false;
}

void ImageSequenceExport::discard()
{
    m_output.discard();
}

} // namespace Velora
