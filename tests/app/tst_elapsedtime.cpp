// The grading page's elapsed time and position slider against the frame the preview shows, read
// back from the window's pixels: paused, after a seek, and while the clip plays with its sound.
#include "gpu/OpenGLPreview.h"
#include "gpu/ShaderProcessor.h"
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "tests/app/AssembledProgram.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/SinkRecorder.h"
#include "tests/support/WindowInput.h"
#include "ui/ElapsedTimeWidget.h"
#include "ui/MainWindow.h"
#include "ui/PositionSlider.h"
#include "ui/VLFilmSettings.h"

#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

using namespace Velora;
using namespace Velora::Test;

namespace {

constexpr int Rate = 25;

// The frame number the preview shows, read from the window; -1 when none can be read.
int shownFrame(OpenGLPreview* preview)
{
    const QRect picture = preview->viewport();
    if (picture.isEmpty())
        return -1;
    const qreal ratio = preview->devicePixelRatio();
    const int top = int(preview->height() * ratio) - (picture.y() + picture.height());
    return ClipFactory::frameNumberOf(preview->screen()
                                          ->grabWindow(preview->winId(), int(picture.x() / ratio),
                                                       int(top / ratio), int(picture.width() / ratio),
                                                       int(picture.height() / ratio))
                                          .toImage());
}

// The frame an elapsed time of a whole-numbered rate names ("HH:MM:SS:FF").
int frameOfTime(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 4)
        return -1;
    return ((parts[0].toInt() * 60 + parts[1].toInt()) * 60 + parts[2].toInt()) * Rate + parts[3].toInt();
}

// What the page shows of the position, and the picture, at one moment.
struct Reading
{
    int picture = -1;
    int label = -1;
    int slider = -1;
};

} // namespace

class TestElapsedTime : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(AssembledProgram::prepare()); }
    // The metadata service's thread would otherwise run on, and log, after the test framework
    // has freed its data.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    // A seek by a click on the slider shows the frame's time: the frames field counts from the
    // first frame of the shown second, so the frames either side of a second read :ff and :00.
    void timeAroundEachSecond_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QList<int>>("frames");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("23.976") << "24000/1001" << QList<int>{23, 24, 47, 48}
                                << QStringList{"00:00:00:23", "00:00:01:00", "00:00:01:23", "00:00:02:00"};
        QTest::newRow("25") << "25" << QList<int>{24, 25, 49, 50}
                            << QStringList{"00:00:00:24", "00:00:01:00", "00:00:01:24", "00:00:02:00"};
        QTest::newRow("29.97") << "30000/1001" << QList<int>{29, 30, 59, 60}
                               << QStringList{"00:00:00:29", "00:00:01:00", "00:00:01:29", "00:00:02:00"};
        QTest::newRow("30") << "30" << QList<int>{29, 30, 59, 60}
                            << QStringList{"00:00:00:29", "00:00:01:00", "00:00:01:29", "00:00:02:00"};
        QTest::newRow("59.94") << "60000/1001" << QList<int>{59, 60, 119, 120}
                               << QStringList{"00:00:00:59", "00:00:01:00", "00:00:01:59", "00:00:02:00"};
        QTest::newRow("120") << "120" << QList<int>{119, 120, 239, 240}
                             << QStringList{"00:00:00:119", "00:00:01:000", "00:00:01:119", "00:00:02:000"};
    }
    void timeAroundEachSecond()
    {
        QFETCH(QString, rate);
        QFETCH(QList<int>, frames);
        QFETCH(QStringList, texts);
        const QString clip = ClipFactory::make(
            QStringLiteral("elapsed-%1.mp4").arg(QString(rate).replace(QLatin1Char('/'), QLatin1Char('-'))),
            ClipFactory::numberedVideo(QStringLiteral("64x48"), rate, 2.3)
                << QStringList{"-an", "-c:v", "libx264", "-crf", "20", "-g", "30"});
        QVERIFY(!clip.isEmpty());
        AssembledProgram system;
        MainWindow* window = system.window();
        auto* page = showOnGradingPage(system, clip);
        auto* slider = child<PositionSlider>(window, "previewPosition");
        auto* label = child<ElapsedTimeWidget>(window, "elapsedTimeLabel");
        QVERIFY(page && slider && label);
        QVERIFY2(
            waitFor([&] { return slider->isEnabled() && slider->frameCount() > frames.last(); }, EventWaitMs),
            waited("slider->isEnabled() && slider->frameCount() > frames.last()", EventWaitMs));
        const int track = slider->width() - 54;
        QVERIFY(track >= slider->frameCount());
        const int count = slider->frameCount();
        // The x whose frame on the track is the one wanted.
        const auto click = [&](int frame) {
            WindowMouse(slider).click(QPoint(27 + (frame * track + count - 1) / count, slider->height() / 2));
        };
        for (int i = 0; i < frames.size(); ++i) {
            // First well away, so that the press does not land on the knob of the frame before.
            const int away = frames[i] < count / 2 ? count * 3 / 4 : count / 4;
            click(away);
            QVERIFY2(waitFor([&] { return slider->current() == away; }, EventWaitMs),
                     waited("slider->current() == away", EventWaitMs));
            click(frames[i]);
            QVERIFY2(waitFor([&] { return slider->current() == frames[i]; }, EventWaitMs),
                     waited("slider->current() == frames[i]", EventWaitMs));
            QVERIFY2(waitFor([&] { return label->text() == texts[i]; }, EventWaitMs),
                     waited("label->text() == texts[i]", EventWaitMs));
        }
    }

    void positionShownIsTheFrameOnScreen()
    {
        QVERIFY2(SinkRecorder::serverRuns(), "no sound server: source scripts/start-audio.sh first");
        // 8 s at 25 frames a second with sound, a key frame a second.
        const QString clip = ClipFactory::make(
            QStringLiteral("elapsed-numbered.mp4"),
            ClipFactory::numberedVideo(QStringLiteral("160x120"), QString::number(Rate), 8.0)
                << ClipFactory::tone(48000, 8.0)
                << QStringList{"-c:v", "libx264", "-crf", "8", "-g", "25", "-c:a", "aac"});
        QVERIFY(!clip.isEmpty());

        AssembledProgram system;
        MainWindow* window = system.window();
        auto* page = showOnGradingPage(system, clip);
        auto* play = child<QPushButton>(window, "playPushButton");
        auto* slider = child<PositionSlider>(window, "previewPosition");
        auto* label = child<ElapsedTimeWidget>(window, "elapsedTimeLabel");
        QVERIFY(page && play && slider && label);
        OpenGLPreview* preview = page->preview();
        QVERIFY2(waitFor([&] { return preview->shaderProcessor() && play->isEnabled(); }, EventWaitMs),
                 waited("preview->shaderProcessor() && play->isEnabled()", EventWaitMs));
        // The numbers drawn in the picture are read back as they are.
        preview->shaderProcessor()->setBypass(true);
        preview->render();

        const auto read = [&] {
            return Reading{shownFrame(preview), frameOfTime(label->text()), slider->current()};
        };
        const auto describe = [](const Reading& r) {
            return QStringLiteral("picture %1, time %2, slider %3").arg(r.picture).arg(r.label).arg(r.slider);
        };
        const auto exact = [&](const char* when) {
            QVERIFY2(waitFor([&] { return read().picture >= 0; }, EventWaitMs),
                     waited("read().picture >= 0", EventWaitMs));
            const Reading now = read();
            QVERIFY2(now.label == now.picture && now.slider == now.picture,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(when), describe(now))));
        };
        exact("opened");

        // Played with its sound for a while: each reading between two events of the GUI thread.
        QList<Reading> readings;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const Reading now = read();
            if (now.picture >= 0)
                readings << now;
        });
        WindowMouse(play).click(play->rect().center());
        QVERIFY2(waitFor([&] { return !preview->isPaused(); }, EventWaitMs),
                 waited("!preview->isPaused()", EventWaitMs));
        sampler.start(7);
        QVERIFY2(
            waitFor([&] { return !readings.isEmpty() && readings.last().picture >= 3 * Rate; }, EventWaitMs),
            waited("!readings.isEmpty() && readings.last().picture >= 3 * Rate", EventWaitMs));
        sampler.stop();
        WindowMouse(play).click(play->rect().center());
        QVERIFY2(waitFor([&] { return preview->isPaused(); }, EventWaitMs),
                 waited("preview->isPaused()", EventWaitMs));
        // Within a frame at every reading, and the same frame at most of them: the page is
        // updated with the draw, not with the read ahead of it.
        int worst = 0;
        int same = 0;
        QStringList far;
        for (const Reading& r : qAsConst(readings)) {
            const int off = std::max(std::abs(r.label - r.picture), std::abs(r.slider - r.picture));
            worst = std::max(worst, r.label - r.picture);
            same += off == 0 ? 1 : 0;
            if (off > 1)
                far << describe(r);
        }
        qInfo("%lld readings while playing, %d of the same frame; time less picture %d frames at most",
              qlonglong(readings.size()), same, worst);
        QVERIFY(readings.size() > 20);
        QVERIFY2(far.isEmpty(), qPrintable(far.mid(0, 5).join(QStringLiteral("; "))));
        QVERIFY2(same * 2 > readings.size(), qPrintable(describe(readings.last())));
        exact("paused");

        // A seek by a click on the slider's groove, while paused.
        WindowMouse(slider).click(QPoint(slider->width() / 3, slider->height() / 2));
        QVERIFY2(waitFor([&] { return slider->current() > 0 && slider->current() < 3 * Rate; }, EventWaitMs),
                 waited("slider->current() > 0 && slider->current() < 3 * Rate", EventWaitMs));
        // The sought frame drawn, however long a busy machine takes to decode it.
        QVERIFY2(waitFor([&] { return read().picture == slider->current(); }, EventWaitMs),
                 waited("read().picture == slider->current()", EventWaitMs));
        exact("sought");
    }
};

QTEST_MAIN(TestElapsedTime)
#include "tst_elapsedtime.moc"
