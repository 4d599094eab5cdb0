#include "gpu/FramePipeline.h"
#include "gpu/OpenGLPreview.h"
#include "media/AudioPlayback.h"
#include "media/Frame.h"
#include "media/MetadataManager.h"
#include "media/WinSourceReader.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/PathsHelper.h"
#include "records/SequenceItem.h"
#include "tests/gpu/GlHarness.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SinkRecorder.h"
#include "tests/support/TestClips.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPair>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVector>

#include <cmath>
#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

// What the preview is given to show.
enum class Clip
{
    None,
    BeingRead,
    Unreadable
};

AssetMetadata* filledAsset(const QString& path)
{
    AssetMetadata* asset = MetadataManager::instance()->getMetadata(QFileInfo(path));
    return MetadataManager::instance()->waitUntilFilled(asset, 60000) ? asset : nullptr;
}

// A look with every stage of the grade but the grain at work.
ClipSettings fullLook()
{
    ClipSettings look;
    look.setStockName("FujiVelvia100");
    look.setGrainAmount(0);
    look.setExposure(0.1f);
    look.setKelvin(6200.0f);
    look.setLow({0.3, -1.0});
    look.setHigh({0.2, 1.4});
    look.setLift(0.97f);
    look.setGamma(1.1f);
    look.setSaturation(1.2f);
    look.setHistogramSliderData({0.03f, 0.5f, 0.97f});
    return look;
}

// A 64x48 25 fps clip of the given length with a 1 kHz tone of its own length.
QString clipWithSound(double seconds, double soundSeconds)
{
    return ClipFactory::make(
        QStringLiteral("sound%1-%2.mp4").arg(seconds).arg(soundSeconds),
        ClipFactory::numberedVideo(QStringLiteral("64x48"), QStringLiteral("25"), seconds)
            << ClipFactory::tone(48000, soundSeconds, 1000)
            << QStringList{"-ac", "2", "-c:v", "libx264", "-c:a", "aac", "-t", QString::number(seconds)});
}

// A lossless 64x48 clip of one colour (Y 120, U 100, V 160), with the given colour tags.
QString solidClip(const QString& name, const QStringList& tags = QStringList())
{
    return ClipFactory::make(name, QStringList{"-f", "lavfi", "-i",
                                               "color=black:s=64x48:r=25:d=1,geq=lum=120:cb=100:cr=160",
                                               "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"}
                                       << tags);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                std::abs(p.blue() - q.blue())});
        }
    }
    return largest;
}

} // namespace

class TestOpenGLPreview : public QObject
{
    Q_OBJECT

    // A preview of the size shown at a fixed place, with its reader and histogram arrays.
    struct Viewer
    {
        explicit Viewer(QSize size) : reader(false), preview(&reader)
        {
            for (int c = 0; c < 3; ++c)
                arrays[c] = bins[c];
            preview.setGeometry(QRect(QPoint(0, 0), size));
            preview.show();
        }
        // Opens the clip from its first frame on, once the window is shown.
        bool openClip(const QString& path, const ClipSettings& look = ClipSettings(), uint start = 0)
        {
            AssetMetadata* asset = path.isEmpty() ? nullptr : filledAsset(path);
            if (!asset || !asset->valid || !QTest::qWaitForWindowExposed(&preview))
                return false;
            settings = look;
            item = std::make_unique<SequenceItem>(asset, &settings, start, asset->frames);
            open(item.get());
            return true;
        }
        void open(SequenceItem* clip)
        {
            // As the page does: the reader opens a clip once its record is filled.
            const bool filled = clip && MetadataManager::instance()->isFilled(clip->getAsset());
            reader.initializeFromSequenceItem(filled ? clip : nullptr);
            preview.currentItemChanged(clip, arrays);
        }
        QImage grab()
        {
            return preview.screen()
                ->grabWindow(0, preview.x(), preview.y(), preview.width(), preview.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        }
        ClipSettings settings;
        std::unique_ptr<SequenceItem> item;
        WinSourceReader reader;
        OpenGLPreview preview;
        uint32_t bins[3][ShaderProcessor::HistogramBins] = {};
        uint32_t* arrays[3];
    };

    // A viewer with the clip's sound played on the same reader, as the grading page has it.
    struct SoundViewer : Viewer
    {
        SoundViewer() : Viewer(QSize(128, 96)), audio(&reader) {}
        bool openWithSound(const QString& path)
        {
            if (path.isEmpty() || !openClip(path))
                return false;
            audio.currentItemChanged(item.get());
            audio.setPlayState(true);
            preview.setAudioPlayback(&audio);
            return audio.output() != nullptr;
        }
        // As the play button does: the picture first, then the sound.
        void setPlayState(bool paused)
        {
            preview.setPlayState(paused);
            audio.setPlayState(paused);
        }
        AudioPlayback audio;
    };

private Q_SLOTS:
    void initTestCase() { QVERIFY(TestEnvironment::writeDataRoot()); }
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    // No clip, or one whose record is still being read: the first placeholder, letterboxed at
    // 16:9; an unreadable clip: the second.
    void placeholders_data()
    {
        QTest::addColumn<int>("clip");
        QTest::newRow("no clip") << int(Clip::None);
        QTest::newRow("clip being read") << int(Clip::BeingRead);
        QTest::newRow("unreadable clip") << int(Clip::Unreadable);
    }
    void placeholders()
    {
        QFETCH(int, clip);
        const bool invalidClip = Clip(clip) == Clip::Unreadable;
        Viewer viewer(QSize(320, 240));
        QVERIFY(QTest::qWaitForWindowExposed(&viewer.preview));
        std::unique_ptr<SequenceItem> item;
        ClipSettings settings;
        AssetMetadata unread;
        if (invalidClip) {
            AssetMetadata* asset = filledAsset(ClipFactory::write("broken.mp4", QByteArray(4096, 'x')));
            QVERIFY(asset && !asset->valid);
            item.reset(new SequenceItem(asset, &settings));
        } else if (Clip(clip) == Clip::BeingRead) {
            item.reset(new SequenceItem(&unread, &settings));
        }
        viewer.open(item.get());
        QCOMPARE(viewer.preview.viewport(), QRect(0, 30, 320, 180));
        const QImage shown = viewer.grab();
        const QString file =
            invalidClip ? QStringLiteral("placeholderIF.bin") : QStringLiteral("placeholderVL.bin");
        const QImage expected = QImage(PathsHelper::instance()->resourcesFolder() + file, "tiff")
                                    .convertToFormat(QImage::Format_RGB32)
                                    .scaled(320, 180, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QCOMPARE(shown.pixelColor(5, 5), QColor(Qt::black));
        QCOMPARE(shown.pixelColor(300, 235), QColor(Qt::black));
        QVERIFY(!expected.isNull());
        // Above and below the picture's text, which the two filters scale differently.
        int largest = 0;
        for (int y : {5, 15, 25, 35, 145, 155, 165, 175}) {
            for (int x = 5; x < 320; x += 10) {
                const QColor p = shown.pixelColor(x, y + 30), q = expected.pixelColor(x, y);
                largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                    std::abs(p.blue() - q.blue())});
            }
        }
        QVERIFY2(largest <= 4, qPrintable(QString::number(largest)));
        QVERIFY(!viewer.preview.shaderProcessor());
    }

    // Show original: the decoded colour, converted from limited range with the file's matrix and
    // nothing else; an untagged picture below 720 lines is BT.601.
    void solidColourInBypass_data()
    {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QColor>("expected");
        // (298.082 (Y - 16) + 458.942 (V - 128)) / 256 and the others, for Y 120, U 100, V 160.
        QTest::newRow("BT.709") << QStringList{"-colorspace", "bt709"} << QColor(178, 110, 62);
        QTest::newRow("untagged") << QStringList() << QColor(172, 106, 65);
    }
    void solidColourInBypass()
    {
        QFETCH(QStringList, tags);
        QFETCH(QColor, expected);
        const QString path =
            solidClip(QStringLiteral("solid-%1.mp4").arg(QString(QTest::currentDataTag()).remove('.')), tags);
        QVERIFY(!path.isEmpty());
        Viewer viewer(QSize(64, 48));
        QVERIFY(viewer.openClip(path, fullLook()));
        QVERIFY(viewer.preview.shaderProcessor());
        viewer.preview.shaderProcessor()->setBypass(true);
        viewer.preview.render();
        const QImage shown = viewer.grab();
        for (const QPoint p : {QPoint(2, 2), QPoint(32, 24), QPoint(61, 45)}) {
            const QColor c = shown.pixelColor(p);
            QVERIFY2(std::abs(c.red() - expected.red()) <= 1 && std::abs(c.green() - expected.green()) <= 1 &&
                         std::abs(c.blue() - expected.blue()) <= 1,
                     qPrintable(QStringLiteral("%1, %2, %3").arg(c.red()).arg(c.green()).arg(c.blue())));
        }
    }

    // The preview grades a frame as the export does: the same processor on the same frame.
    // Grain is left out: each processor places it at random.
    void gradedPictureMatchesTheExport()
    {
        Viewer viewer(QSize(64, 48));
        QSignalSpy histogram(&viewer.preview, &OpenGLPreview::histogramDataReady);
        QVERIFY(viewer.openClip(TestClips::h264Aac(), fullLook(), 30));
        const AssetMetadata* asset = viewer.item->getAsset();
        QVERIFY(viewer.preview.shaderProcessor());
        QCOMPARE(viewer.preview.viewport(), QRect(0, 0, asset->width, asset->height));
        const QImage shown = viewer.grab();
        QVERIFY(histogram.count() > 0);
        quint64 counted = 0;
        for (uint32_t count : viewer.bins[1])
            counted += count;
        QVERIFY(counted > 0);

        WinSourceReader exportReader(false);
        QVERIFY(exportReader.initializeFromSequenceItem(viewer.item.get()));
        std::unique_ptr<Frame> frame(exportReader.getNextFrame(false));
        QVERIFY(frame);
        QCOMPARE(frame->frameNumber, 30);
        GlHarness gl;
        QVERIFY(
            gl.setUp(viewer.settings, asset->width, asset->height, 0, 0, Stretch, false, asset->colorRange));
        gl.uploadYUY2(
            QByteArray(reinterpret_cast<const char*>(frame->data), asset->width * 2 * asset->height));
        gl.convertToRGB();
        gl.grade();
        const QImage exported = gl.gradedImage().convertToFormat(QImage::Format_RGB32);
        const int largest = largestDifference(shown, exported);
        QVERIFY2(largest <= 1, qPrintable(QString::number(largest)));
        // The look is at work, not the bypass.
        QVERIFY(largestDifference(shown, QImage(shown.size(), QImage::Format_RGB32)) > 10);
    }

    // Scaled up into the window, the outermost pixels keep the picture's colour: the converted
    // frame is not blended with a black border.
    void magnifiedPictureKeepsItsEdges()
    {
        const QString path = solidClip(QStringLiteral("solid-edges.mp4"));
        QVERIFY(!path.isEmpty());
        Viewer viewer(QSize(640, 480));
        QVERIFY(viewer.openClip(path));
        QVERIFY(viewer.preview.shaderProcessor());
        viewer.preview.shaderProcessor()->setBypass(true);
        viewer.preview.render();
        QCOMPARE(viewer.preview.viewport(), QRect(0, 0, 640, 480));
        const QImage shown = viewer.grab();
        const QColor inside = shown.pixelColor(320, 240);
        for (const QPoint p : {QPoint(0, 0), QPoint(639, 0), QPoint(0, 479), QPoint(639, 479), QPoint(0, 240),
                               QPoint(320, 479)}) {
            const QColor c = shown.pixelColor(p);
            QVERIFY2(std::abs(c.red() - inside.red()) <= 1 && std::abs(c.green() - inside.green()) <= 1 &&
                         std::abs(c.blue() - inside.blue()) <= 1,
                     qPrintable(QStringLiteral("(%1, %2): %3, %4, %5 inside %6, %7, %8")
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(c.red())
                                    .arg(c.green())
                                    .arg(c.blue())
                                    .arg(inside.red())
                                    .arg(inside.green())
                                    .arg(inside.blue())));
        }
    }

    // The preview's frame goes through the passes of its plan, each timed when timing is asked
    // for, and no other: a window has no conversion back to YUY2 and no read-back, and without
    // a blur it grades straight from the packed frame, with no conversion to RGB.
    void passesAreTimed()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("velora.gpu.timing.debug=true"));
        Viewer viewer(QSize(64, 48));
        const bool opened = viewer.openClip(TestClips::h264Aac());
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(opened);
        for (int i = 0; i < 3; ++i)
            viewer.preview.render();
        const FramePipeline* pipeline = viewer.preview.framePipeline();
        QVERIFY(pipeline && pipeline->isTimingEnabled());
        QCOMPARE(pipeline->plan().grade(), FramePlan::GradeSampledPacked);
        for (const FramePipeline::PassName pass : {FramePipeline::UploadPass, FramePipeline::GradePass})
            QVERIFY2(pipeline->timer(pass).count() >= 3, qPrintable(pipeline->timer(pass).name()));
        for (const FramePipeline::PassName pass :
             {FramePipeline::ToRGBPass, FramePipeline::ToYUY2Pass, FramePipeline::ReadBackPass})
            QCOMPARE(pipeline->timer(pass).count(), 0);
    }

    // Real drags on a zoomed 320 x 240 clip in a 160 x 120 window; the right button never pans.
    void dragPans()
    {
        Viewer viewer(QSize(160, 120));
        QVERIFY(viewer.openClip(TestClips::h264Large()));
        viewer.preview.setZoom(true);
        QCOMPARE(viewer.preview.cursor().shape(), Qt::OpenHandCursor);
        QWindow* window = &viewer.preview;
        QTest::mousePress(window, Qt::RightButton, {}, QPoint(80, 60));
        QTest::mouseMove(window, QPoint(20, 20));
        QTest::mouseRelease(window, Qt::RightButton, {}, QPoint(20, 20));
        QCOMPARE(viewer.preview.pan(), QPoint(0, 0));

        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(80, 60));
        QCOMPARE(viewer.preview.cursor().shape(), Qt::ClosedHandCursor);
        QTest::mouseMove(window, QPoint(30, 20));
        QCOMPARE(viewer.preview.pan(), QPoint(50, 0));
        QTest::mouseMove(window, QPoint(30, 110));
        QCOMPARE(viewer.preview.pan(), QPoint(50, -90));
        QTest::mouseMove(window, QPoint(-200, 150));
        QCOMPARE(viewer.preview.pan(), QPoint(160, -120));
        // The paused picture is drawn where the last move put it, with no other draw.
        QCOMPARE(viewer.preview.viewport(), QRect(-160, -120, 320, 240));
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(-200, 150));
        QCOMPARE(viewer.preview.cursor().shape(), Qt::OpenHandCursor);
    }

    // Two seconds of a 25 fps clip advance the position about 50 times; a pause stops it.
    void playsAndPauses()
    {
        Viewer viewer(QSize(128, 96));
        QVERIFY(viewer.openClip(TestClips::h264Aac()));
        // Each frame with the time it was shown: without sound the clip runs by a stopwatch, so
        // the frames advance by the time passed between them, however late the ticks come.
        QElapsedTimer clock;
        QVector<QPair<int, qint64>> shown;
        connect(&viewer.reader, &WinSourceReader::updateSlider, this, [&](int frame) {
            if (clock.isValid())
                shown.append({frame, clock.elapsed()});
        });
        clock.start();
        viewer.preview.setPlayState(false);
        QVERIFY2(waitFor([&] { return !shown.isEmpty() && shown.last().first >= shown.first().first + 40; },
                         EventWaitMs),
                 waited("!shown.isEmpty() && shown.last().first >= shown.first().first + 40", EventWaitMs));
        viewer.preview.setPlayState(true);
        const auto first = shown.first();
        const auto last = shown.last();
        const double due = double(last.second - first.second) * 25 / 1000;
        QVERIFY2(
            qAbs(last.first - first.first - due) <= 2,
            qPrintable(
                QString("%1 frames in %2 ms").arg(last.first - first.first).arg(last.second - first.second)));
        const int paused = shown.size();
        QTest::qWait(200);
        QCOMPARE(shown.size(), paused);
        QVERIFY(!viewer.preview.isFrameTimerActive());
    }

    // A tick that comes whole periods late drops the frames it missed and shows the one due.
    void lateTickCatchesUp()
    {
        Viewer viewer(QSize(128, 96));
        QVERIFY(viewer.openClip(TestClips::h264Aac()));
        int position = -1;
        connect(&viewer.reader, &WinSourceReader::updateSlider, this,
                [&position](int frame) { position = frame; });
        viewer.preview.setPlayState(false);
        QVERIFY2(waitFor([&] { return position >= 3; }, EventWaitMs), waited("position >= 3", EventWaitMs));
        const int before = position;
        // The GUI thread busy for ten frame periods, as a slow grade would keep it.
        QThread::msleep(400);
        QVERIFY2(waitFor([&] { return position > before; }, EventWaitMs),
                 waited("position > before", EventWaitMs));
        const int after = position;
        viewer.preview.setPlayState(true);
        QVERIFY2(after >= before + 9 && after <= before + 14,
                 qPrintable(QStringLiteral("%1 after %2").arg(after).arg(before)));
        QVERIFY2(viewer.preview.droppedFrames() >= 8,
                 qPrintable(QString::number(viewer.preview.droppedFrames())));
    }

    // With the clip's sound playing, the frame shown is the one the sound is at: also after the
    // GUI thread was held up for longer than the sound queued ahead (the sound breaks off, and
    // the picture skips what the sound passed), and whatever the grade costs.
    void keepsInStepWithTheSound()
    {
        QVERIFY2(SinkRecorder::serverRuns(), "no sound server: source scripts/start-audio.sh first");
        SoundViewer viewer;
        // Long enough that a busy machine's waits below never reach its end and loop.
        QVERIFY(viewer.openWithSound(clipWithSound(30.0, 30.0)));
        AudioPlayback& audio = viewer.audio;
        // The numbers drawn in the picture are read back as they are.
        viewer.preview.shaderProcessor()->setBypass(true);
        const double heardAtStart = audio.playedMicroseconds() / 1000.0;
        viewer.setPlayState(false);
        const double period = 40.0;
        // The picture on screen less the sound, sampled between ticks: frame n is on screen
        // while the sound is within its period, so in step is between -period and 0.
        const auto offsets = [&](int ms) {
            std::vector<double> values;
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < ms) {
                QTest::qWait(30);
                // A sample counts only when the sound's clock stood still enough over the read
                // of the screen to say which sound the picture was shown with.
                const double soundBefore = audio.playedMicroseconds() / 1000.0;
                const int shown = ClipFactory::frameNumberOf(viewer.grab());
                const double soundAfter = audio.playedMicroseconds() / 1000.0;
                if (soundAfter - soundBefore < period / 2)
                    values.push_back(shown * period - ((soundBefore + soundAfter) / 2 - heardAtStart));
            }
            return values;
        };
        const auto inStep = [&](double offset) { return offset > -period - 25 && offset < 25; };
        // Back in step after a hold-up, whatever time a busy machine needs to drop its way there.
        const auto settle = [&] {
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < EventWaitMs) {
                const std::vector<double> values = offsets(300);
                if (!values.empty() && inStep(median(values)))
                    return true;
            }
            return false;
        };
        // The same offset at each draw, as the preview decided it, against the sound then: when
        // the screen's differs, what lags is the picture's way to the screen, not the timing.
        std::vector<double> drawn;
        connect(&viewer.preview, &OpenGLPreview::frameShown, this, [&](int frame) {
            drawn.push_back(frame * period - (audio.playedMicroseconds() / 1000.0 - heardAtStart));
        });
        QVERIFY(settle());
        QVERIFY(viewer.preview.isTimedBySound());
        drawn.clear();
        const double before = median(offsets(1500));
        const double drawnBefore = median(drawn);
        QThread::msleep(1500);
        QVERIFY(settle());
        drawn.clear();
        const double after = median(offsets(1500));
        const double drawnAfter = median(drawn);
        viewer.setPlayState(true);
        const QString figures =
            QStringLiteral("on screen before %1 ms, after %2 ms; at the draws %3 and %4 ms")
                .arg(before)
                .arg(after)
                .arg(drawnBefore)
                .arg(drawnAfter);
        QVERIFY2(inStep(before), qPrintable(figures));
        QVERIFY2(inStep(after), qPrintable(figures));
        QVERIFY(viewer.preview.droppedFrames() > 0);
    }

    // A clip whose sound ends before its picture plays on to the end of the picture.
    void playsOnWhenTheSoundEnds()
    {
        QVERIFY2(SinkRecorder::serverRuns(), "no sound server: source scripts/start-audio.sh first");
        SoundViewer viewer;
        QVERIFY(viewer.openWithSound(clipWithSound(3.0, 0.6)));
        int shown = -1;
        connect(&viewer.reader, &WinSourceReader::updateSlider, this, [&shown](int frame) { shown = frame; });
        viewer.setPlayState(false);
        QVERIFY2(waitFor([&] { return shown >= 50; }, EventWaitMs), waited("shown >= 50", EventWaitMs));
        viewer.setPlayState(true);
    }

    // Once the clip has been replaced, the chain armed for it reads nothing: the Model frees
    // the clip right after that notification.
    void replacedClipIsNeverReadAgain()
    {
        Viewer viewer(QSize(128, 96));
        QVERIFY(viewer.openClip(TestClips::h264Aac()));
        viewer.preview.setPlayState(false);
        QVERIFY(viewer.preview.isFrameTimerActive());
        QSignalSpy position(&viewer.reader, &WinSourceReader::updateSlider);
        viewer.open(nullptr);
        viewer.item.reset();
        QVERIFY(!viewer.preview.isFrameTimerActive());
        QTest::qWait(200);
        QCOMPARE(position.count(), 0);
        QVERIFY(!viewer.preview.shaderProcessor());
    }

    // A clip whose textures cannot be made is not rebuilt at every draw: it is tried again a
    // second after the failure, by a draw of its own, and said once.
    void failedSetUpIsTriedAgainOnceASecond()
    {
        AssetMetadata asset;
        asset.filled = true;
        asset.name = QStringLiteral("huge.mov");
        asset.width = 1 << 17;
        asset.height = 16;
        asset.stride = asset.width * 2;
        asset.frameBytes = asset.stride * asset.height;
        asset.fpsNumerator = 25;
        ClipSettings settings;
        SequenceItem item(&asset, &settings);
        Viewer viewer(QSize(128, 96));
        QVERIFY(QTest::qWaitForWindowExposed(&viewer.preview));
        LogCapture log;
        QElapsedTimer sinceFailure;
        viewer.preview.currentItemChanged(&item, viewer.arrays);
        sinceFailure.start();
        for (int i = 0; i < 3; ++i)
            viewer.preview.render();
        QCOMPARE(log.count(QStringLiteral("Failed to initialize texture")), 1);
        QVERIFY2(
            waitFor([&] { return log.count(QStringLiteral("Failed to initialize texture")) == 2; }, 10000),
            waited("log.count(QStringLiteral(\"Failed to initialize texture\")) == 2", 10000));
        QVERIFY2(sinceFailure.elapsed() >= 1000, qPrintable(QString::number(sinceFailure.elapsed())));
        QCOMPARE(log.count(QStringLiteral("could not be set up")), 1);
        QVERIFY(!viewer.preview.shaderProcessor());
        QCOMPARE(viewer.grab().pixelColor(64, 48), QColor(Qt::black));
        // Another clip is set up at its first draw, not a second after the last one's failure,
        // and its failure is said for it.
        SequenceItem other(&asset, &settings);
        const int attempts = log.count(QStringLiteral("Failed to initialize texture"));
        viewer.preview.currentItemChanged(&other, viewer.arrays);
        viewer.preview.render();
        QCOMPARE(log.count(QStringLiteral("Failed to initialize texture")), attempts + 1);
        QCOMPARE(log.count(QStringLiteral("could not be set up")), 2);
    }
};

QTEST_MAIN(TestOpenGLPreview)
#include "tst_openglpreview.moc"
