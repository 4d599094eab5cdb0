#include "gpu/PlaybackSchedule.h"
#include "libav/HundredNanoseconds.h"
#include "media/Frame.h"
#include "media/MetadataManager.h"
#include "media/WinSourceReader.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/MovieProbe.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Velora;
using namespace Velora::Test;

namespace {

// A playback as the preview runs its schedule, in simulated milliseconds from the start of play:
// a single-shot timer of whole milliseconds that goes off up to 2 ms late, each tick's work, a
// host that holds the GUI thread up once, a sound device that starts late, runs a little fast or
// slow, reports what it played in steps, and may run out; and the clip's frames read in turn.
struct Playback
{
    // The frames' presentation times in 100 ns, and the clip's average period.
    std::vector<int64_t> timestamps;
    float periodMs = 40.0f;
    bool sound = true;
    double startsAfterMs = 0.0;
    double rate = 1.0;
    double stepMs = 20.0;
    // Negative: the sound lasts as long as the playback.
    double soundMs = -1.0;
    double workMs = 8.0;
    double holdUpAtMs = -1.0;
    double holdUpMs = 0.0;
    double playMs = 5000.0;
};

// A frame on screen from one tick to the next.
struct Shown
{
    int frame;
    double fromMs;
    double untilMs;
};

struct Played
{
    std::vector<Shown> shown;
    int dropped = 0;
    bool timedBySound = false;
    double longestGapMs = 0.0;
};

// What the device has played, and its reading at a time.
double heard(const Playback& p, double t)
{
    const double played = std::max(0.0, (t - p.startsAfterMs) * p.rate);
    return p.soundMs >= 0.0 ? std::min(played, p.soundMs) : played;
}

PlaybackSchedule::Sound reading(const Playback& p, double t)
{
    PlaybackSchedule::Sound sound;
    if (!p.sound)
        return sound;
    sound.playing = true;
    const double at = heard(p, t);
    sound.playedMs = std::floor(at / p.stepMs) * p.stepMs;
    // The reader has handed over the last of the sound once the device's queue holds the rest.
    sound.runOut = p.soundMs >= 0.0 && p.soundMs - at <= 200.0;
    sound.queuedMs = sound.runOut ? std::max(0.0, p.soundMs - sound.playedMs) : 200.0;
    return sound;
}

Played play(const Playback& p)
{
    PlaybackSchedule schedule;
    schedule.setPeriod(p.periodMs);
    Played played;
    // As the preview opens a clip: its first frame read and shown while paused, then play.
    size_t next = 1;
    int buffered = 0;
    const auto read = [&](int64_t* timestamp) {
        if (next >= p.timestamps.size())
            return false;
        *timestamp = p.timestamps[next];
        buffered = int(next++);
        return true;
    };
    schedule.restart(0.0, reading(p, 0.0).playedMs, p.timestamps[0], true);
    bool heldUp = false;
    double t = 0.0;
    for (int tick = 0; t < p.playMs && buffered >= 0; ++tick) {
        const bool bySound = schedule.beginTick(t, reading(p, t));
        // The frame read at the tick before is drawn now.
        if (!played.shown.empty())
            played.shown.back().untilMs = t;
        played.shown.push_back({buffered, t, t});
        buffered = -1;
        schedule.readFrames(t, bySound, read);
        const double end = t + p.workMs;
        double fire = end + int(schedule.endTick(t, end, p.workMs, bySound)) + tick % 3;
        if (!heldUp && p.holdUpAtMs >= 0.0 && fire >= p.holdUpAtMs) {
            fire = std::max(fire, p.holdUpAtMs + p.holdUpMs);
            heldUp = true;
        }
        // A schedule that waits for ever shows as one long gap.
        for (double wait = schedule.waitBeforeTick(fire, reading(p, fire)); wait >= 1.0 && fire < p.playMs;
             wait = schedule.waitBeforeTick(fire, reading(p, fire)))
            fire += int(wait) + tick % 2;
        played.longestGapMs = std::max(played.longestGapMs, fire - t);
        played.timedBySound = played.timedBySound || schedule.isTimedBySound();
        t = fire;
    }
    played.shown.back().untilMs = t;
    played.dropped = schedule.droppedFrames();
    return played;
}

// Presentation times of N frames, by a function of the frame's number in seconds.
std::vector<int64_t> timesOf(int frames, const std::function<double(int)>& seconds)
{
    std::vector<int64_t> times;
    for (int n = 0; n < frames; ++n)
        times.push_back(std::llround(seconds(n) * HundredNsPerSecond));
    return times;
}

std::vector<int64_t> evenTimes(int frames, double rate)
{
    return timesOf(frames, [rate](int n) { return n / rate; });
}

// The phone's rate that falls in low light, and a harsher one.
double phone(int n)
{
    return n < 90 ? n / 30.0 : (n < 130 ? 3.0 + (n - 90) / 20.0 : 5.0 + (n - 130) / 30.0);
}

double harsh(int n)
{
    return n < 60 ? n / 30.0
                  : (n < 90 ? 2.0 + (n - 60) / 10.0
                            : (n < 210 ? 5.0 + (n - 90) / 60.0 : 7.0 + (n - 210) / 15.0));
}

// How far the frames on screen were from their own time against the clock that times them (the
// sound heard, or the wall clock without sound): early, how long before its time a frame came
// on; late, how long a frame stayed after the next one's time had come. Only over frames
// shown from fromMs on and outside the window skipped.
struct Step
{
    double early = 0.0;
    double late = 0.0;
};

Step stepOf(const Playback& p, const Played& played, const std::vector<int64_t>& times, double fromMs,
            double skipFromMs = -1.0, double skipUntilMs = -1.0)
{
    const auto clock = [&](double t) { return p.sound ? heard(p, t) : t; };
    const auto time = [&](int frame) { return double(times[size_t(frame)] - times[0]) / 1e4; };
    Step step;
    for (const Shown& s : played.shown) {
        if (s.fromMs < fromMs || (s.untilMs >= skipFromMs && s.fromMs <= skipUntilMs))
            continue;
        step.early = std::max(step.early, time(s.frame) - clock(s.fromMs));
        if (size_t(s.frame) + 1 < times.size())
            step.late = std::max(step.late, clock(s.untilMs) - time(s.frame + 1));
    }
    return step;
}

AssetMetadata* filledAsset(const QString& path)
{
    AssetMetadata* asset = MetadataManager::instance()->getMetadata(QFileInfo(path));
    return MetadataManager::instance()->waitUntilFilled(asset, 60000) ? asset : nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Playback)

class TestPlaybackSchedule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    void frameInterval_data()
    {
        QTest::addColumn<uint>("numerator");
        QTest::addColumn<uint>("denominator");
        QTest::addColumn<double>("elapsedMs");
        QTest::addColumn<double>("lateMs");
        QTest::addColumn<float>("interval");
        QTest::newRow("15 ms frame at 25 fps") << 25u << 1u << 15.0 << 0.0 << 25.0f;
        QTest::newRow("50 ms frame") << 25u << 1u << 50.0 << 0.0 << 0.0f;
        QTest::newRow("a tick 2 ms late") << 25u << 1u << 15.0 << 2.0 << 23.0f;
        QTest::newRow("a tick 0.5 ms early") << 25u << 1u << 15.0 << -0.5 << 25.5f;
        QTest::newRow("0/0 plays at 25 fps") << 0u << 0u << 15.0 << 0.0 << 25.0f;
        QTest::newRow("0/1 too") << 0u << 1u << 10.0 << 0.0 << 30.0f;
        QTest::newRow("50 fps") << 50u << 1u << 5.0 << 0.0 << 15.0f;
    }
    void frameInterval()
    {
        QFETCH(uint, numerator);
        QFETCH(uint, denominator);
        QFETCH(double, elapsedMs);
        QFETCH(double, lateMs);
        QFETCH(float, interval);
        QCOMPARE(PlaybackSchedule::nextFrameInterval(PlaybackSchedule::framePeriod(numerator, denominator),
                                                     elapsedMs, lateMs),
                 interval);
    }

    // Each frame is on screen while its clock is within the frame's own time: the sound's while
    // it plays (a late or drifting device included), else the wall clock's, a variable rate
    // included on both; the frames the clock passed are dropped, a burst at most
    // MaxDroppedAtOnce at a time.
    void keepsInStep_data()
    {
        QTest::addColumn<Playback>("playback");
        // Frames shown from then on are measured; those around a hold-up are not.
        QTest::addColumn<double>("settleMs");
        // How long a frame may stay on after the next one's time: by the sound, one step of what
        // the device reports (20 ms) and the timer's whole milliseconds; with a slow grade, what
        // two ticks take. No frame is ever shown before its time.
        QTest::addColumn<double>("lateMs");
        QTest::addColumn<int>("fewestDropped");
        QTest::addColumn<int>("mostDropped");
        const auto row = [](const char* name, const Playback& p, double settle, double late, int fewest,
                            int most) { QTest::newRow(name) << p << settle << late << fewest << most; };
        Playback even;
        even.timestamps = evenTimes(250, 25.0);
        Playback p = even;
        row("25 fps", p, 200.0, 25.0, 0, 0);
        p.timestamps = timesOf(220, phone);
        p.periodMs = 8000.0f / 220.0f;
        p.playMs = 7800.0;
        row("30-20-30 fps", p, 200.0, 25.0, 0, 0);
        p.timestamps = timesOf(240, harsh);
        p.periodMs = 9000.0f / 240.0f;
        p.playMs = 8800.0;
        row("30-10-60-15 fps", p, 200.0, 25.0, 0, 0);
        p = even;
        p.workMs = 70.0;
        row("a grade slower than the frames", p, 200.0, 140.0, 45, 60);
        p = even;
        p.holdUpAtMs = 2000.0;
        p.holdUpMs = 1500.0;
        row("held up for 1.5 s", p, 200.0, 25.0, 36, 38);
        p.holdUpMs = 3000.0;
        p.playMs = 8000.0;
        row("held up for 3 s: two bursts", p, 200.0, 25.0, 74, 76);
        p = even;
        p.startsAfterMs = 300.0;
        row("a device that starts 300 ms late", p, 1000.0, 25.0, 0, 0);
        p = even;
        p.rate = 0.99;
        p.playMs = 9000.0;
        row("a device 1 % slow", p, 200.0, 25.0, 0, 0);
        p.rate = 1.01;
        row("a device 1 % fast", p, 200.0, 25.0, 0, 0);
        p = even;
        p.sound = false;
        row("no sound", p, 0.0, 3.0, 0, 0);
        p.holdUpAtMs = 2000.0;
        p.holdUpMs = 400.0;
        row("no sound, held up for 0.4 s", p, 0.0, 3.0, 9, 10);
        p = even;
        p.sound = false;
        p.workMs = 70.0;
        row("no sound, a grade slower than the frames", p, 200.0, 140.0, 45, 60);
        // Without sound each frame keeps its own time too, a variable rate's slower parts included.
        p = even;
        p.sound = false;
        p.timestamps = timesOf(220, phone);
        p.periodMs = 8000.0f / 220.0f;
        p.playMs = 7800.0;
        row("no sound, 30-20-30 fps", p, 0.0, 3.0, 0, 0);
        p.timestamps = timesOf(240, harsh);
        p.periodMs = 9000.0f / 240.0f;
        p.playMs = 8800.0;
        row("no sound, 30-10-60-15 fps", p, 0.0, 3.0, 0, 0);
    }
    void keepsInStep()
    {
        QFETCH(Playback, playback);
        QFETCH(double, settleMs);
        QFETCH(double, lateMs);
        QFETCH(int, fewestDropped);
        QFETCH(int, mostDropped);
        const Played played = play(playback);
        QCOMPARE(played.timedBySound, playback.sound);
        const double holdUpEnd = playback.holdUpAtMs + playback.holdUpMs + 2.0 * playback.periodMs;
        const Step step =
            stepOf(playback, played, playback.timestamps, settleMs, playback.holdUpAtMs, holdUpEnd);
        const QString figures = QStringLiteral("%1 ms early, %2 ms late at most; %3 dropped")
                                    .arg(step.early)
                                    .arg(step.late)
                                    .arg(played.dropped);
        QVERIFY2(step.early <= 2.0 && step.late <= lateMs, qPrintable(figures));
        QVERIFY2(played.dropped >= fewestDropped && played.dropped <= mostDropped, qPrintable(figures));
        // Played to the end of its time, not stalled.
        QVERIFY2(played.shown.back().fromMs >= playback.playMs - 2.0 * playback.periodMs - playback.workMs,
                 qPrintable(QString::number(played.shown.back().fromMs)));
    }

    // Where the times go back (a loop), jump (a seek), are unknown, or the sound runs out before
    // the picture, frames go on at the average period: no stall, no burst of drops.
    void neitherStallsNorBursts_data()
    {
        QTest::addColumn<Playback>("playback");
        Playback p;
        p.playMs = 5000.0;
        std::vector<int64_t> looped = evenTimes(50, 25.0);
        looped.insert(looped.end(), looped.begin(), looped.end());
        p.timestamps = looped;
        QTest::newRow("a loop") << p;
        p.timestamps = timesOf(100, [](int n) { return n < 50 ? n / 25.0 : 5.0 + n / 25.0; });
        QTest::newRow("a seek 5 s on") << p;
        p.timestamps = timesOf(100, [](int n) { return n < 50 ? 2.0 + n / 25.0 : n / 25.0 - 1.5; });
        QTest::newRow("a seek 1.5 s back") << p;
        p.timestamps.assign(100, -1);
        QTest::newRow("unknown times") << p;
        p.timestamps = evenTimes(100, 25.0);
        p.soundMs = 600.0;
        QTest::newRow("the sound ends at 0.6 s") << p;
        p.sound = false;
        p.timestamps = looped;
        QTest::newRow("a loop without sound") << p;
    }
    void neitherStallsNorBursts()
    {
        QFETCH(Playback, playback);
        const Played played = play(playback);
        QCOMPARE(played.dropped, 0);
        QCOMPARE(int(played.shown.size()), int(playback.timestamps.size()));
        QVERIFY2(played.longestGapMs <= 1.5 * playback.periodMs,
                 qPrintable(QString::number(played.longestGapMs)));
    }

    // A clip's own variable rate, as each decoder reads it, plays in step with its sound.
    void followsTheFileTimes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("timing");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QByteArray>("windowsVersion");
        const QString phoneTiming =
            QStringLiteral("if(lt(N,90),N/30,if(lt(N,130),3+(N-90)/20,5+(N-130)/30))");
        const QString harshTiming = QStringLiteral(
            "if(lt(N,60),N/30,if(lt(N,90),2+(N-60)/10,if(lt(N,210),5+(N-90)/60,7+(N-210)/15)))");
        QTest::newRow("30-20-30 fps, Media Foundation")
            << "vfr-phone.mp4" << phoneTiming << 220 << QByteArray();
        QTest::newRow("30-20-30 fps, FFmpeg") << "vfr-phone.mov" << phoneTiming << 220 << QByteArray("7");
        QTest::newRow("30-10-60-15 fps, Media Foundation")
            << "vfr-harsh.mp4" << harshTiming << 240 << QByteArray();
        QTest::newRow("30-10-60-15 fps, FFmpeg") << "vfr-harsh.mov" << harshTiming << 240 << QByteArray("7");
    }
    void followsTheFileTimes()
    {
        QFETCH(QString, file);
        QFETCH(QString, timing);
        QFETCH(int, frames);
        QFETCH(QByteArray, windowsVersion);
        const QString clip = ClipFactory::make(
            file,
            ClipFactory::numberedVideo(QStringLiteral("64x48"), QStringLiteral("30"), frames / 30.0)
                << ClipFactory::tone(48000, 10.0, 1000)
                << QStringList{"-vf", "settb=1/600,setpts='" + timing + "/TB'", "-fps_mode", "passthrough",
                               "-enc_time_base:v", "1/600", "-video_track_timescale", "600", "-ac", "2",
                               "-c:v", "libx264", "-crf", "8", "-g", "30", "-c:a", "aac", "-shortest"});
        QVERIFY(!clip.isEmpty());
        std::vector<int64_t> fileTimes;
        const QByteArray listed = MovieProbe::run(QStringLiteral("ffprobe"),
                                                  {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                   "frame=pts_time", "-of", "csv=p=0", clip});
        for (const QByteArray& line : listed.split('\n')) {
            if (!line.trimmed().isEmpty())
                fileTimes.push_back(std::llround(line.trimmed().toDouble() * HundredNsPerSecond));
        }
        QCOMPARE(int(fileTimes.size()), frames);

        if (windowsVersion.isEmpty())
            qunsetenv("VELORA_WINDOWS_VERSION");
        else
            qputenv("VELORA_WINDOWS_VERSION", windowsVersion);
        const auto restore = qScopeGuard([] { qunsetenv("VELORA_WINDOWS_VERSION"); });
        AssetMetadata* asset = filledAsset(clip);
        QVERIFY(asset && asset->valid);
        ClipSettings settings;
        SequenceItem item(asset, &settings, 0, asset->frames);
        WinSourceReader reader(false);
        QVERIFY(reader.initializeFromSequenceItem(&item));
        QCOMPARE(reader.getApi(), windowsVersion.isEmpty() ? 1 : 2);
        Playback p;
        p.periodMs = PlaybackSchedule::framePeriod(asset->fpsNumerator, asset->fpsDenominator);
        for (int n = 0; n < frames; ++n) {
            const std::unique_ptr<Frame> frame(reader.getNextFrame(true));
            QVERIFY(frame);
            p.timestamps.push_back(frame->timestamp);
        }
        const double start = double(fileTimes[0]);
        for (int n = 0; n < frames; ++n)
            QVERIFY2(std::abs(double(p.timestamps[size_t(n)] - p.timestamps[0]) -
                              (double(fileTimes[size_t(n)]) - start)) < 1e4,
                     qPrintable(QStringLiteral("frame %1").arg(n)));
        p.playMs = double(fileTimes.back() - fileTimes[0]) / 1e4;
        const Played played = play(p);
        // Against the file's own times.
        const Step step = stepOf(p, played, fileTimes, 200.0);
        QVERIFY2(step.early <= 2.0 && step.late <= 25.0,
                 qPrintable(QStringLiteral("%1 ms early, %2 ms late").arg(step.early).arg(step.late)));
        QCOMPARE(played.dropped, 0);
    }
};

QTEST_GUILESS_MAIN(TestPlaybackSchedule)
#include "tst_playbackschedule.moc"
