// Exports of clips whose pictures do not keep to one rate, as phones write them: each picture of
// the source is in the movie once, at its own time from the in point, and the sound stays with
// it; sound that starts before the first picture keeps what lies after the in point. Each clip
// is made with the ffmpeg tool and each movie read back with ffprobe and ffmpeg.
#include "gpu/FitMethod.h"
#include "records/AssetMetadata.h"
#include "tests/render/ExportHarness.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/MovieProbe.h"
#include "tests/support/TestClips.h"
#include "tests/support/ToneMeter.h"

#include <QOffscreenSurface>
#include <QTest>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

const QSize Picture(64, 48);
constexpr int SampleRate = 48000;

// Where the first video and the first audio stream of a file start, in seconds.
double startOf(const QJsonObject& probe, const QString& type)
{
    return MovieProbe::stream(probe, type).value("start_time").toString().toDouble();
}

// Each picture's mean luma, in presentation order.
QByteArray pictureLumas(const QString& file)
{
    return MovieProbe::run("ffmpeg", {"-v", "error", "-i", file, "-map", "0:v:0", "-fps_mode", "passthrough",
                                      "-vf", "scale=1:1:flags=area,format=gray", "-f", "rawvideo", "-"});
}

// The times in seconds from the sound's start at which a beep begins: a sample above a third of
// full scale after a quarter of a second without one.
QVector<double> beepsIn(const QByteArray& sound)
{
    const auto* samples = reinterpret_cast<const qint16*>(sound.constData());
    const int count = int(sound.size() / 2);
    QVector<double> beeps;
    int lastLoud = -SampleRate;
    for (int i = 0; i < count; ++i) {
        if (std::abs(int(samples[i])) < 32768 / 3)
            continue;
        if (i - lastLoud > SampleRate / 4)
            beeps << double(i) / SampleRate;
        lastLoud = i;
    }
    return beeps;
}

// The movie's own rate: its pictures over the time from the first to the one after the last.
double rateOf(const QVector<double>& times)
{
    if (times.size() < 2)
        return 0.0;
    const double last = times.last() + (times.last() - times[times.size() - 2]);
    return times.size() / last;
}

} // namespace

class TestPictureTimes : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QOffscreenSurface> m_surface;

private Q_SLOTS:
    void initTestCase()
    {
        m_surface = ExportHarness::startUp();
        QVERIFY(m_surface);
    }
    void cleanupTestCase() { ExportHarness::shutDown(m_surface); }

    // A steady 29.97 whose stamps wander by up to 1.5 ms at a time base of 600, as phones write
    // them: every picture once, in order, at its own time, and the movie at 29.97 a second.
    void jitteredStampsKeepEveryPictureOnce_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("codec");
        QTest::newRow("H.264, Media Foundation decoding") << "jitter-h264.mp4"
                                                          << "libx264";
        QTest::newRow("MPEG-4, FFmpeg decoding") << "jitter-mpeg4.mp4"
                                                 << "mpeg4";
    }
    void jitteredStampsKeepEveryPictureOnce()
    {
        QFETCH(QString, file);
        QFETCH(QString, codec);
        const QString path = ClipFactory::make(
            file, ClipFactory::numberedVideo("64x48", "30000/1001", 4)
                      << ClipFactory::tone(SampleRate, 4)
                      << QStringList{"-vf", "settb=1/600,setpts='round(N*20.02+0.9*sin(N*7))'", "-fps_mode",
                                     "passthrough", "-enc_time_base:v", "1/600", "-video_track_timescale",
                                     "600", "-c:v", codec, "-q:v", "2", "-c:a", "aac"});
        QVERIFY(!path.isEmpty());
        const QVector<double> source = MovieProbe::pictureTimes(path);
        QCOMPARE(source.size(), 120);
        const WholeExport done(path, m_surface.get(), Picture, Stretch);
        QVERIFY2(done.result, qPrintable(done.errorText));
        const QList<int> numbers = ClipFactory::frameNumbers(done.movie, Picture);
        QCOMPARE(numbers.size(), source.size());
        for (int n = 0; n < numbers.size(); ++n)
            QCOMPARE(numbers[n], n);
        const QVector<double> movie = MovieProbe::pictureTimes(done.movie);
        QCOMPARE(movie.size(), source.size());
        for (int n = 0; n < movie.size(); ++n)
            QVERIFY2(std::abs(movie[n] - source[n]) < 1e-4,
                     qPrintable(QString("picture %1 at %2 s, in the source at %3 s")
                                    .arg(n)
                                    .arg(movie[n])
                                    .arg(source[n])));
        const double rate = rateOf(movie);
        QVERIFY2(std::abs(rate / (30000.0 / 1001.0) - 1.0) <= 0.001,
                 qPrintable(QString::number(rate, 'f', 4)));
    }

    // 30 pictures a second, 20 from the first second to the third, a white picture and a beep at
    // each whole second: the movie holds the source's pictures at their own times, the dip
    // included, and each flash comes with its beep, within one picture's time; likewise for a
    // part of the clip that starts and ends inside the dip (the in point between two pictures).
    void aDipKeepsItsPicturesAndItsSound_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("codec");
        // In and out point in seconds; the whole clip when the out point is 0.
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("H.264, Media Foundation decoding") << "dip-h264.mp4"
                                                          << "libx264" << 0.0 << 0.0;
        QTest::newRow("MPEG-4, FFmpeg decoding") << "dip-mpeg4.mp4"
                                                 << "mpeg4" << 0.0 << 0.0;
        QTest::newRow("H.264, a part inside the dip") << "dip-h264.mp4"
                                                      << "libx264" << 1.24 << 2.53;
        QTest::newRow("MPEG-4, a part inside the dip") << "dip-mpeg4.mp4"
                                                       << "mpeg4" << 1.24 << 2.53;
    }
    void aDipKeepsItsPicturesAndItsSound()
    {
        QFETCH(QString, file);
        QFETCH(QString, codec);
        QFETCH(double, in);
        QFETCH(double, out);
        const QString path = ClipFactory::make(
            file,
            QStringList{"-f",
                        "lavfi",
                        "-i",
                        "color=c=0x404040:s=64x48:r=60:d=4,drawbox=c=white:t=fill:enable='eq(mod(n,60),0)',"
                        "select='if(lt(t,1)+gte(t,3),not(mod(n,2)),not(mod(n,3)))'",
                        "-f",
                        "lavfi",
                        "-i",
                        QString("aevalsrc='0.5*sin(2*PI*1000*t)*lt(mod(t,1),0.05)':s=%1:d=4").arg(SampleRate),
                        "-fps_mode",
                        "passthrough",
                        "-video_track_timescale",
                        "600",
                        "-c:v",
                        codec,
                        "-q:v",
                        "2",
                        "-c:a",
                        "aac",
                        "-b:a",
                        "192k"});
        QVERIFY(!path.isEmpty());
        const QVector<double> source = MovieProbe::pictureTimes(path);
        QCOMPARE(source.size(), 100);

        AssetMetadata asset;
        QVERIFY(ExportHarness::fillAsset(path, &asset));
        // The in and out points as the clip's frame numbers, and the source pictures between them.
        const double rate = double(asset.fpsNumerator) / asset.fpsDenominator;
        const uint first = uint(std::lround(in * rate));
        const uint last = out > 0.0 ? uint(std::lround(out * rate)) : asset.frames;
        const double from = first / rate;
        const double until = out > 0.0 ? last / rate : 1e9;
        QVector<double> kept;
        for (double time : source) {
            if (time >= from - 0.5 / rate && time < until - 0.5 / rate)
                kept << time;
        }
        const WholeExport done(path, m_surface.get(), Picture, Stretch, first, last);
        QVERIFY2(done.result, qPrintable(done.errorText));

        // The pictures at their own times from the in point; the first starts the movie.
        const QVector<double> movie = MovieProbe::pictureTimes(done.movie);
        QCOMPARE(movie.size(), kept.size());
        for (int n = 1; n < movie.size(); ++n)
            QVERIFY2(
                std::abs(movie[n] - (kept[n] - from)) < 1e-4,
                qPrintable(
                    QString("picture %1 at %2 s, in the source at %3 s").arg(n).arg(movie[n]).arg(kept[n])));

        // The last picture of a part is shown until the picture after it; the clip's last for a
        // picture's time, though the source's packets may say a tick.
        const double lasts =
            MovieProbe::stream(done.probe, "video").value("duration").toString().toDouble() - movie.last();
        const double before = kept.last() - kept[kept.size() - 2];
        if (out > 0.0) {
            const double next = *std::upper_bound(source.begin(), source.end(), kept.last());
            QVERIFY2(std::abs(lasts - (next - kept.last())) < 1e-3, qPrintable(QString::number(lasts)));
        } else {
            QVERIFY2(lasts > before / 2 - 1e-3 && lasts < before + 1e-3, qPrintable(QString::number(lasts)));
        }

        // Every flash of the part is there, with its beep.
        const QByteArray lumas = pictureLumas(done.movie);
        QCOMPARE(lumas.size(), movie.size());
        QVector<double> flashes;
        QVector<double> shownFor;
        for (int n = 0; n < lumas.size(); ++n) {
            if (uchar(lumas[n]) > 200) {
                flashes << movie[n] + startOf(done.probe, "video");
                shownFor << (n + 1 < movie.size() ? movie[n + 1] - movie[n] : 0.05);
            }
        }
        QVector<double> wanted;
        for (double second = std::ceil(from - 0.01); second < std::min(until, 4.0) - 0.01; second += 1.0)
            wanted << second - from;
        QCOMPARE(flashes.size(), wanted.size());
        QVector<double> beeps = beepsIn(MovieProbe::monoSound(done.movie, SampleRate));
        for (double& beep : beeps)
            beep += startOf(done.probe, "audio");
        QCOMPARE(beeps.size(), flashes.size());
        for (int k = 0; k < flashes.size(); ++k) {
            QVERIFY2(std::abs(flashes[k] - wanted[k]) <= shownFor[k],
                     qPrintable(QString("flash at %1 s, wanted at %2 s").arg(flashes[k]).arg(wanted[k])));
            QVERIFY2(std::abs(beeps[k] - flashes[k]) <= shownFor[k],
                     qPrintable(QString("beep at %1 s, flash at %2 s").arg(beeps[k]).arg(flashes[k])));
        }
    }

    // Sound that starts 27 ms before the first picture: the movie starts with the picture, and
    // the sound packet that straddles it keeps its part after it, so the movie's sound starts with
    // it and lasts as long as the picture.
    void soundBeforeThePictureKeepsItsPartAfter_data()
    {
        QTest::addColumn<QString>("video");
        QTest::addColumn<uint>("first");
        // A transport stream with AC-3 sound; MP4s with AAC sound, whole and from the second key
        // frame (the in point 3 ms into a sound packet).
        QTest::newRow("MPEG-2 and AC-3 in a transport stream, FFmpeg decoding") << "mpeg2video" << 0u;
        QTest::newRow("H.264 and AAC in MP4, Media Foundation decoding") << "libx264" << 0u;
        QTest::newRow("H.264 and AAC in MP4 from its second key frame, Media Foundation decoding")
            << "libx264" << 25u;
        QTest::newRow("MPEG-4 and AAC in MP4, FFmpeg decoding") << "mpeg4" << 0u;
        QTest::newRow("MPEG-4 and AAC in MP4 from its second key frame, FFmpeg decoding") << "mpeg4" << 25u;
    }
    void soundBeforeThePictureKeepsItsPartAfter()
    {
        QFETCH(QString, video);
        QFETCH(uint, first);
        const QString path = TestClips::soundBeforePicture(video);
        QVERIFY(!path.isEmpty());
        const QJsonObject source = MovieProbe::probe(path);
        QVERIFY2(std::abs(startOf(source, "video") - startOf(source, "audio") - 0.027) < 0.001,
                 qPrintable(QString::number(startOf(source, "video") - startOf(source, "audio"))));
        const WholeExport done(path, m_surface.get(), Picture, Stretch, first, first ? 75 : 0);
        QVERIFY2(done.result, qPrintable(done.errorText));
        const QByteArray sound = MovieProbe::monoSound(done.movie, SampleRate);
        // The first 4 ms and each 4 ms of the packet after, where a decoder that lacks the
        // packet before fades in, against the tone further on. (Later, near 40 ms, the source's
        // own AAC dips.)
        const ToneMeter later(sound.mid(SampleRate / 5 * 2, SampleRate / 10 * 2), SampleRate, 1);
        const int window = SampleRate / 250;
        for (int at = 0; at + window <= SampleRate / 40; at += window) {
            const ToneMeter part(sound.mid(at * 2, window * 2), SampleRate, 1);
            QVERIFY2(part.rms() > 0.8 * later.rms(), qPrintable(QString("%1 at %2 ms, %3 later")
                                                                    .arg(part.rms())
                                                                    .arg(at * 1000 / SampleRate)
                                                                    .arg(later.rms())));
        }
        QVERIFY2(std::abs(startOf(done.probe, "audio") - startOf(done.probe, "video")) < 0.002,
                 qPrintable(QString::number(startOf(done.probe, "audio"))));
        const double picture =
            MovieProbe::stream(done.probe, "video").value("duration").toString().toDouble();
        const double heard = double(sound.size() / 2) / SampleRate;
        QVERIFY2(std::abs(heard - picture) < 0.03,
                 qPrintable(QString("%1 s against %2 s").arg(heard).arg(picture)));
    }
};

QTEST_MAIN(TestPictureTimes)
#include "tst_picturetimes.moc"
