// Exports of pictures beyond square progressive ones: pixels that are not square, interlaced
// fields, an odd width or height. Each clip is made with the ffmpeg tool and each movie checked
// with ffprobe and ffmpeg's field detector.
#include "gpu/FitMethod.h"
#include "records/AssetMetadata.h"
#include "tests/render/ExportHarness.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MovieProbe.h"

#include <QImage>
#include <QJsonObject>
#include <QOffscreenSurface>
#include <QTest>

#include <cstdlib>
#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

const QString Size = "64x48";
const QSize Picture(64, 48);

} // namespace

class TestTruePictures : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QOffscreenSurface> m_surface;

    // A neutral export of the whole clip at the size (0 x 0: the clip's own), the movie probed.
    std::unique_ptr<WholeExport> exportWhole(const QString& path, QSize size, FitMethod fit = Stretch)
    {
        return std::make_unique<WholeExport>(path, m_surface.get(), size, fit);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_surface = ExportHarness::startUp();
        QVERIFY(m_surface);
    }
    void cleanupTestCase() { ExportHarness::shutDown(m_surface); }

    // Pixels that are not square (64 x 48 stored, shown 16:9): at the source's size the movie
    // keeps the pixels and says their shape; at another size the picture fills it at its
    // display aspect, with square pixels: fitted to a 16:9 width, nothing is cut off (the bar
    // is the top quarter still), where the stored aspect would cut a sixth off the top.
    void aPictureKeepsItsDisplayAspect_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("codec");
        QTest::newRow("H.264, Media Foundation decoding")
            << "wide-pixels-h264.mp4" << QStringList{"-c:v", "libx264"};
        QTest::newRow("MPEG-2, FFmpeg decoding")
            << "wide-pixels-mpeg2.mp4" << QStringList{"-c:v", "mpeg2video", "-q:v", "2"};
    }
    void aPictureKeepsItsDisplayAspect()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, codec);
        const QString path =
            ClipFactory::make(file, ClipFactory::numberedVideo(Size, "25", 1) << "-vf"
                                                                              << "setsar=4/3" << codec);
        QVERIFY(!path.isEmpty());
        const auto own = exportWhole(path, QSize(0, 0));
        QVERIFY2(own->result, qPrintable(own->errorText));
        QCOMPARE(own->asset.displaySize(), QSize(85, 48));
        const QJsonObject stored = MovieProbe::stream(own->probe, "video");
        QCOMPARE(QSize(stored.value("width").toInt(), stored.value("height").toInt()), Picture);
        QCOMPARE(stored.value("sample_aspect_ratio").toString(), QString("4:3"));
        QCOMPARE(ClipFactory::frameNumbers(own->movie, Picture).size(), 25);

        const QSize wide(128, 72);
        const auto fitted = exportWhole(path, wide, FitWidth);
        QVERIFY2(fitted->result, qPrintable(fitted->errorText));
        const QJsonObject square = MovieProbe::stream(fitted->probe, "video");
        QCOMPARE(QSize(square.value("width").toInt(), square.value("height").toInt()), wide);
        QVERIFY(square.value("sample_aspect_ratio").toString("1:1") == "1:1");
        const QImage picture = ClipFactory::uprightPicture(fitted->movie);
        int bar = 0;
        while (bar < picture.height() && qGray(picture.pixel(picture.width() / 2, bar)) > 180)
            ++bar;
        QVERIFY2(std::abs(bar - 18) <= 2, qPrintable(QString::number(bar)));
    }

    // Interlaced footage (a bar that moves between the fields) is deinterlaced before the
    // grade: the movie is progressive, flagged and coded so, a picture for each frame, and
    // ffmpeg's field detector finds no fields in it, where it finds every source frame woven.
    void anInterlacedClipIsExportedProgressive_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("weave");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("H.264, top field first, Media Foundation decoding")
            << "interlaced-h264.mp4"
            << "tinterlace=interleave_top,fieldorder=tff"
            << QStringList{"-c:v", "libx264", "-crf", "4", "-flags", "+ildct+ilme", "-x264opts", "tff=1"}
            << "TFF";
        QTest::newRow("MPEG-2, bottom field first, FFmpeg decoding")
            << "interlaced-mpeg2.mp4"
            << "tinterlace=interleave_bottom,fieldorder=bff"
            << QStringList{"-c:v", "mpeg2video", "-q:v", "1", "-flags", "+ildct+ilme", "-top", "0"} << "BFF";
    }
    void anInterlacedClipIsExportedProgressive()
    {
        QFETCH(QString, file);
        QFETCH(QString, weave);
        QFETCH(QStringList, codec);
        QFETCH(QString, verdict);
        const QString bar =
            "color=black:s=64x48:r=50:d=1,"
            "geq=lum='if(between(X\\,mod(N*4\\,56)\\,mod(N*4\\,56)+7)\\,235\\,16)':cb=128:cr=128," +
            weave;
        const QString path = ClipFactory::make(file, QStringList{"-f", "lavfi", "-i", bar} + codec);
        QVERIFY(!path.isEmpty());
        QCOMPARE(MovieProbe::fieldVerdict(path), verdict);
        const auto done = exportWhole(path, QSize(0, 0));
        QCOMPARE(done->asset.interlaceMode, verdict == "TFF" ? 3u : 4u);
        QVERIFY2(done->result, qPrintable(done->errorText));
        QCOMPARE(done->videoFrames(), 25);
        const QJsonObject video = MovieProbe::stream(done->probe, "video");
        QCOMPARE(video.value("field_order").toString("progressive"), QString("progressive"));
        QCOMPARE(MovieProbe::fieldVerdict(done->movie), QString("Progressive"));
    }

    // An odd width or height at the clip's own size: the movie is one pixel longer on that side.
    void anOddSizeIsExportedOneLonger_data()
    {
        QTest::addColumn<QSize>("odd");
        QTest::addColumn<QSize>("even");
        QTest::newRow("odd width and height") << QSize(65, 49) << QSize(66, 50);
        QTest::newRow("odd height") << QSize(64, 49) << QSize(64, 50);
    }
    void anOddSizeIsExportedOneLonger()
    {
        QFETCH(QSize, odd);
        QFETCH(QSize, even);
        const QString path = ClipFactory::make(
            QString("odd-%1x%2.mp4").arg(odd.width()).arg(odd.height()),
            ClipFactory::numberedVideo("64x48", "25", 1)
                << "-vf" << QString("scale=%1:%2").arg(odd.width()).arg(odd.height()) << "-c:v"
                << "libx264"
                << "-pix_fmt"
                << "yuv444p");
        QVERIFY(!path.isEmpty());
        const LogCapture log;
        const auto done = exportWhole(path, QSize(0, 0));
        QVERIFY2(done->result, qPrintable(done->errorText));
        const QJsonObject video = MovieProbe::stream(done->probe, "video");
        QCOMPARE(QSize(video.value("width").toInt(), video.value("height").toInt()), even);
        QCOMPARE(done->videoFrames(), 25);
        QCOMPARE(ClipFactory::frameNumbers(done->movie, even).last(), 24);
        QCOMPARE(log.count(QString("is exported at %1 x %2").arg(even.width()).arg(even.height())), 1);
    }
};

QTEST_MAIN(TestTruePictures)
#include "tst_truepictures.moc"
