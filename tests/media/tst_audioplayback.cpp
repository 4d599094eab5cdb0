#include "media/AudioPlayback.h"
#include "media/MetadataManager.h"
#include "media/WinSourceReader.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/EventWait.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SinkRecorder.h"
#include "tests/support/TestClips.h"
#include "tests/support/ToneMeter.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <cmath>
#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

constexpr int SinkRate = SinkRecorder::Rate;

// The asset record of a clip as the metadata service fills it.
AssetMetadata* filledAsset(const QString& path)
{
    AssetMetadata* asset = MetadataManager::instance()->getMetadata(QFileInfo(path));
    return MetadataManager::instance()->waitUntilFilled(asset, EventWaitMs) ? asset : nullptr;
}

// The viewer's reader and the playback on it, set up for a clip as the viewer does.
struct Player
{
    bool open(const QString& path)
    {
        AssetMetadata* asset = path.isEmpty() ? nullptr : filledAsset(path);
        if (!asset)
            return false;
        item = std::make_unique<SequenceItem>(asset, nullptr, 0, asset->frames);
        if (!reader.initializeFromSequenceItem(item.get()))
            return false;
        audio.reset();
        audio.currentItemChanged(item.get());
        audio.setPlayState(true);
        return true;
    }
    std::unique_ptr<SequenceItem> item;
    WinSourceReader reader{false};
    AudioPlayback audio{&reader};
};

} // namespace

class TestAudioPlayback : public QObject
{
    Q_OBJECT

    // The run of noSoundServerIsSilence, whose test entry points the client at no server.
    static bool withoutServer() { return qEnvironmentVariableIsSet("VELORA_TEST_NO_SOUND_SERVER"); }

private Q_SLOTS:
    void initTestCase()
    {
        if (withoutServer())
            return;
        QVERIFY2(SinkRecorder::serverRuns(), "no sound server: source scripts/start-audio.sh first");
        // A fresh null sink can hold its first stream back for a while; one short stream wakes it.
        QProcess::execute(QStringLiteral("timeout"),
                          {QStringLiteral("1"), QStringLiteral("pacat"), QStringLiteral("--latency-msec=20"),
                           QStringLiteral("/dev/zero")});
    }
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    void nextInterval_data()
    {
        QTest::addColumn<int>("packetMs");
        QTest::addColumn<float>("gapMs");
        QTest::addColumn<float>("interval");
        QTest::newRow("a late tick") << 21 << 30.0f << 0.0f;
        QTest::newRow("on time") << 21 << 5.0f << 16.0f;
        QTest::newRow("before the first packet") << -1 << 0.0f << 0.0f;
    }
    void nextInterval()
    {
        QFETCH(int, packetMs);
        QFETCH(float, gapMs);
        QFETCH(float, interval);
        QCOMPARE(AudioPlayback::nextInterval(packetMs, gapMs), interval);
    }

    void clipWithoutSoundCreatesNoOutput()
    {
        Player player;
        QVERIFY(player.open(TestClips::h264Silent()));
        QVERIFY(!player.item->getAsset()->hasAudio);
        AudioPlayback& audio = player.audio;
        audio.setPlayState(false);
        QVERIFY(!audio.output());
        QVERIFY(!audio.isTimerActive());
    }

    // A host without a sound server plays the clip silently, without an error for the user.
    void noSoundServerIsSilence()
    {
        if (!withoutServer())
            QSKIP("run by the tst_audioplayback_noserver entry");
        LogCapture log;
        Player player;
        QVERIFY(player.open(TestClips::h264WithSound(2, 48000)));
        player.audio.setPlayState(false);
        QVERIFY(!player.audio.output());
        QVERIFY(!player.audio.isTimerActive());
        for (const QString& message : log.messages())
            QVERIFY2(!message.contains(QLatin1String("Problem while trying")), qPrintable(message));
    }

    // The format comes from the asset record: AAC decodes to 16-bit signed PCM.
    void formatFollowsTheClip()
    {
        Player player;
        QVERIFY(player.open(TestClips::h264WithSound(2, 48000)));
        AudioPlayback& audio = player.audio;
        QVERIFY(audio.output());
        QCOMPARE(audio.sourceFormat().sampleRate(), 48000);
        QCOMPARE(audio.sourceFormat().channelCount(), 2);
        QCOMPARE(audio.sourceFormat().sampleSize(), 16);
        QCOMPARE(audio.sourceFormat().sampleType(), QAudioFormat::SignedInt);

        audio.setPlayState(true);
        QCOMPARE(audio.output()->state(), QAudio::SuspendedState);
        QVERIFY(audio.isPaused());
        audio.setPlayState(false);
        QVERIFY(audio.output()->state() != QAudio::SuspendedState);
        // The play pushed a packet at once and armed the next tick.
        QVERIFY(audio.packetMs() > 0);
        QVERIFY(audio.isTimerActive());
        audio.setPlayState(true);
        QTest::qWait(100);
        QVERIFY(!audio.isTimerActive());

        audio.reset();
        QVERIFY(!audio.output());
        QVERIFY(audio.isPaused());
        QCOMPARE(audio.packetMs(), -1);
    }

    // A 1 kHz clip plays in real time, and what the sink plays is that tone.
    void toneReachesTheSink()
    {
        const double seconds = 3.0;
        const QString path = ClipFactory::make(
            QStringLiteral("tone1k.mp4"),
            ClipFactory::numberedVideo(QStringLiteral("64x48"), QStringLiteral("25"), seconds)
                << ClipFactory::tone(48000, seconds, 1000)
                << QStringList{"-ac", "2", "-c:v", "libx264", "-c:a", "aac", "-shortest"});
        QVERIFY(!path.isEmpty());
        Player player;
        QVERIFY(player.open(path));
        AudioPlayback& audio = player.audio;
        QVERIFY(audio.output());

        SinkRecorder recorder;
        QVERIFY(recorder.started());
        audio.setPlayState(false);
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(1000);
        // The GUI thread held up as by a long frame: the next tick passes on what was missed.
        QThread::msleep(300);
        QTest::qWait(1000);
        const double played = audio.playedMicroseconds() / 1e6;
        const double wall = clock.nsecsElapsed() / 1e9;
        // What the sink played reaches the recorder a little later.
        QVERIFY(recorder.waitForSound(SinkRate));
        audio.setPlayState(true);
        const QByteArray recorded = recorder.stop();

        // Real time: neither a device without a clock (seconds in no time) nor a stalled one. A
        // busy machine may starve the device for a while, never make it play ahead of the clock.
        QVERIFY2(played > 0.4 * wall && played < wall + 0.3,
                 qPrintable(QStringLiteral("%1 s played in %2 s").arg(played).arg(wall)));
        const ToneMeter meter(recorded, SinkRate, 2);
        QVERIFY2(meter.frames() > SinkRate, qPrintable(QString::number(meter.frames())));
        // The sine source is at 1/8 of full scale; mixed to mono and averaged over silence
        // before and after, it still stands far above anything else.
        QVERIFY2(meter.rms() > 0.02, qPrintable(QString::number(meter.rms())));
        const double tone = meter.amplitudeAt(1000.0);
        QVERIFY2(tone > 0.5 * meter.rms() * std::sqrt(2.0) && tone > 20 * meter.amplitudeAt(440.0) &&
                     tone > 20 * meter.amplitudeAt(1088.0),
                 qPrintable(QStringLiteral("1 kHz %1, 440 Hz %2, rms %3")
                                .arg(tone)
                                .arg(meter.amplitudeAt(440.0))
                                .arg(meter.rms())));
    }
};

QTEST_GUILESS_MAIN(TestAudioPlayback)
#include "tst_audioplayback.moc"
