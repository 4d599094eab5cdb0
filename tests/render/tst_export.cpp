/*
 * Exports small generated clips and judges the results from outside: by the statuses a run
 * reported, by what ffprobe and the decoded pictures and sound say of the movie, or by the files
 * left in the folder. A typical test makes a clip with a filled record, wraps it with a grade in a
 * SequenceItem, runs it through ExportRun and then inspects the destination. The surface and the
 * clip folder are set up once and shared by the tests, so a clip's name has to differ from those
 * of the others.
 */
#include "media/WinSourceReader.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "render/ExportJob.h"
#include "render/LibAVSourceFile.h"
#include "render/OutputControls.h"
#include "render/RenderStatus.h"
#include "render/t_OutputSettings.h"
#include "tests/render/ExportHarness.h"
#include "tests/support/ClipFactory.h"
#include "tests/support/MovieProbe.h"
#include "tests/support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QOffscreenSurface>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

using namespace Velora;
using namespace Velora::Test;

namespace {

// The states a row can take are negative, while progress is reported as a frame count from 0 up,
// so one list of ints can carry both.
constexpr int RowQueued = -1;
constexpr int RowFinalizing = -41;
constexpr int RowDone = -42;

// The limited-range luma planes of 64 x 48 movies, decoded in one run of the tool.
QList<QByteArray> lumaOf(const QStringList& movies)
{
    // The planes come back by position, and callers rely on it: they pass the source first and
    // compare the later entries with entry 0.
    QList<MovieProbe::Decoding> decodings;
    for (const QString& movie : movies)
        decodings << MovieProbe::Decoding{movie, MovieProbe::lumaOptions(QSize(64, 48))};
    QList<QByteArray> planes;
    // A 4:2:0 picture of 64 x 48 has 3072 luma samples and 1536 chroma samples; the comparisons
    // use the luma alone.
    for (const QByteArray& frames : MovieProbe::decode(decodings))
        planes << MovieProbe::lumaOf420(frames, QSize(64, 48));
    return planes;
}

QByteArray digest(const QString& path)
{
    // A file that can't be opened or read gives an empty array, which differs from the 16 bytes of
    // a real MD5 result.
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

double frameRate(const QString& text)
{
    // ffprobe writes rates as a fraction: "30000/1001" gives about 29.97. Text without exactly one
    // slash, or with a zero denominator such as "0/0", gives 0.0 instead of a division by zero.
    const QStringList parts = text.split('/');
    return parts.size() == 2 && parts[1].toDouble() ? parts[0].toDouble() / parts[1].toDouble() : 0.0;
}

} // namespace

// Qt Test runs initTestCase first and cleanupTestCase last, and calls a slot once for each row of
// the slot with the same name and the suffix _data.
class TestExport : public QObject
{
    Q_OBJECT
private:
    // Runs borrow this as a raw pointer, so it has to stay alive until cleanupTestCase hands it to
    // shutDown.
    std::unique_ptr<QOffscreenSurface> m_surface;
    QString m_clips;

    // A clip of the test's folder with its filled asset record.
    std::unique_ptr<AssetMetadata> asset(const QString& name, const ClipFactory::Clip& clip)
    {
        return ExportHarness::asset(m_clips, name, clip);
    }

    // Builds a clip from a kind read in two parts: the start picks the container or codec, the
    // ending picks one property. "ts-5.1" is an MPEG-TS clip with six channels; plain "mp4"
    // matches no branch and keeps the factory's defaults.
    static ClipFactory::Clip clipOf(const QString& kind)
    {
        ClipFactory::Clip clip;
        if (kind.startsWith("ts")) {
            clip.extension = "ts";
        } else if (kind == "mpeg4") {
            // This replaces the default codec options. Key frames are at most ten frames apart, so
            // an in point such as frame 3 can lie between two of them and needs the frames before
            // it decoded.
            clip.codec = QStringList{"-c:v", "mpeg4", "-q:v", "1", "-g", "10"};
            clip.extension = "mov";
            clip.audio = false;
        }
        if (kind.endsWith("ntsc")) {
            // The exact ratio matters: frame 7 starts at 7 x 1001 / 30000 s, which is 2335666.67
            // units of 100 ns.
            clip.rate = 30000;
            clip.rateDenominator = 1001;
        }
        if (kind.endsWith("5.1"))
            clip.channels = 6;
        // The options are appended, so the encoder chosen before stays. The pixel format makes the
        // samples full range and the second option tags the stream to match.
        if (kind.endsWith("full")) {
            clip.codec << "-pix_fmt"
                       << "yuvj420p"
                       << "-color_range"
                       << "pc";
        }
        return clip;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // When this fails, Qt Test skips the test slots, so they can take the surface and the
        // folder as given.
        m_surface = ExportHarness::startUp();
        QVERIFY(m_surface);
        m_clips = TestEnvironment::scratchFolder("clips");
    }
    void cleanupTestCase() { ExportHarness::shutDown(m_surface); }

    // The end is exclusive, so 5 to 20 is 15 frames. Starts above 0 show whether the export seeks
    // to the in point, and the 96 x 72 row whether it scales.
    void exportsMovies_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<uint>("start");
        QTest::addColumn<uint>("end");
        QTest::addColumn<QSize>("output");
        QTest::newRow("Media Foundation decoding, trimmed") << "mp4" << 5u << 20u << QSize(64, 48);
        QTest::newRow("Media Foundation decoding, to the end") << "mp4" << 0u << 25u << QSize(96, 72);
        QTest::newRow("FFmpeg decoding, MPEG-TS, trimmed") << "ts" << 5u << 20u << QSize(64, 48);
        QTest::newRow("FFmpeg decoding, no audio") << "mpeg4" << 3u << 25u << QSize(64, 48);
        // Frame times that are not whole in 100-ns units still start at the in point.
        QTest::newRow("Media Foundation decoding, 29.97 fps") << "mp4-ntsc" << 7u << 19u << QSize(64, 48);
        QTest::newRow("FFmpeg decoding, 29.97 fps") << "ts-ntsc" << 7u << 19u << QSize(64, 48);
        QTest::newRow("Media Foundation decoding, 5.1 audio") << "mp4-5.1" << 2u << 20u << QSize(64, 48);
        QTest::newRow("FFmpeg decoding, 5.1 audio") << "ts-5.1" << 2u << 20u << QSize(64, 48);
    }
    void exportsMovies()
    {
        QFETCH(QString, kind);
        QFETCH(uint, start);
        QFETCH(uint, end);
        QFETCH(QSize, output);
        const ClipFactory::Clip clip = clipOf(kind);
        // The start keeps the two plain mp4 rows apart in the shared folder, and the dot is
        // replaced: "mp4-5.1" from frame 2 becomes "movie-mp4-5_1-2".
        const auto source = asset(QString("movie-%1-%2").arg(kind).arg(start).replace('.', '_'), clip);
        QVERIFY(source);
        ClipSettings grade = ExportHarness::neutralGrade();
        SequenceItem item(source.get(), &grade, start, end, QUuid::createUuid());
        const QString destination =
            TestEnvironment::scratchFolder(QString("movies-%1-%2").arg(kind).arg(end));
        const auto settings = ExportHarness::outputSettings(destination, 0, output);
        const ExportRun run(&item, settings.get(), m_surface.get());
        // A failed QVERIFY leaves the slot, so the status list is looked at only after a run that
        // started and succeeded.
        QVERIFY(run.initialized);
        QVERIFY(run.result);
        QCOMPARE(run.statuses.first(), 0);
        QCOMPARE(run.statuses.last(), RowDone);
        QVERIFY(run.statuses.contains(RowFinalizing));
        // Frame counts run up to the item's count, however many frames were written.
        QCOMPARE(*std::max_element(run.statuses.begin(), run.statuses.end()), item.frameCount());

        // The movie takes the clip's base name, and the settings made with format 0 give it the
        // extension mov.
        const QString movie = destination + "/" + QFileInfo(source->path).completeBaseName() + ".mov";
        const QJsonObject probe = MovieProbe::probe(movie);
        const QJsonObject video = MovieProbe::stream(probe, "video");
        QCOMPARE(video.value("codec_name").toString(), QString("h264"));
        QCOMPARE(video.value("width").toInt(), output.width());
        QCOMPARE(video.value("height").toInt(), output.height());
        QCOMPARE(frameRate(video.value("r_frame_rate").toString()), clip.frameRate());
        // ffprobe gets this number by reading the stream to its end, not from the header, and
        // writes it as a string, unlike width and height.
        QCOMPARE(video.value("nb_read_frames").toString().toInt(), item.frameCount());
        QList<int> expected;
        for (uint frame = start; frame < end; ++frame)
            expected << int(frame);
        // The count alone would miss a repeated or shifted frame. Here the number shown in every
        // picture is read back, so a range of 5 to 20 has to give 5, 6 and so on up to 19.
        QCOMPARE(ClipFactory::frameNumbers(movie, output), expected);

        const QJsonObject audio = MovieProbe::stream(probe, "audio");
        // Checked in both directions: a silent clip must not gain an audio stream, and a clip with
        // sound must not lose it.
        QCOMPARE(audio.isEmpty(), !clip.audio);
        if (clip.audio) {
            QCOMPARE(audio.value("codec_name").toString(), QString("aac"));
            QCOMPARE(audio.value("sample_rate").toString().toInt(), clip.sampleRate);
            QCOMPARE(audio.value("channels").toInt(), clip.channels);
            // Both streams run to the ending point: neither ends the export for the other.
            const double seconds = double(item.frameCount()) / clip.frameRate();
            // AAC is stored in packets of 1024 samples, about 21 ms at 48 kHz, so the length can't
            // match exactly. Twelve frames at 29.97 fps last 0.4004 s, and anything between 0.3004
            // and 0.5004 s passes.
            QVERIFY2(qAbs(audio.value("duration").toString().toDouble() - seconds) < 0.1,
                     qPrintable(audio.value("duration").toString()));
        }
    }

    void neutralGradeKeepsThePicture()
    {
        // Both exports below are named neutral.mov after this clip, which is why they need
        // separate folders.
        const auto source = asset("neutral", clipOf("mp4"));
        QVERIFY(source);
        ClipSettings grade = ExportHarness::neutralGrade();
        SequenceItem item(source.get(), &grade, 0, source->frames, QUuid::createUuid());
        const QString destination = TestEnvironment::scratchFolder("neutral");
        const auto settings = ExportHarness::outputSettings(destination, 0, QSize(64, 48));
        QVERIFY(ExportRun(&item, settings.get(), m_surface.get()).result);

        // The default film look is visibly different.
        ClipSettings look;
        // The same item is exported again with another grade, so the two movies differ in nothing
        // but the settings.
        item.setSettings(&look);
        const QString lookFolder = TestEnvironment::scratchFolder("look");
        const auto lookSettings = ExportHarness::outputSettings(lookFolder, 0, QSize(64, 48));
        QVERIFY(ExportRun(&item, lookSettings.get(), m_surface.get()).result);
        const QList<QByteArray> luma =
            lumaOf({source->path, destination + "/neutral.mov", lookFolder + "/neutral.mov"});
        // On a peak of 255, 40 dB is a root mean square error of about 2.6 levels, small enough
        // for encoding loss. The 35 dB limit for the film look is about 4.5 levels, and the gap
        // between the two keeps the verdicts apart.
        const double psnr = MovieProbe::psnr(luma[1], luma[0]);
        QVERIFY2(psnr >= 40.0, qPrintable(QString::number(psnr)));
        // Equal sizes mean equally many pictures, so a low PSNR below comes from the look and not
        // from a movie that is too short.
        QCOMPARE(luma[2].size(), luma[0].size());
        const double lookPsnr = MovieProbe::psnr(luma[2], luma[0]);
        QVERIFY2(lookPsnr < 35.0, qPrintable(QString::number(lookPsnr)));
    }

    // A clip the viewer shows as the original exports with its grade, and the export never
    // writes to the shot list's clip: read from this thread all through the run, its flag stays.
    void aClipShownAsTheOriginalExportsItsGrade()
    {
        const auto source = asset("original", clipOf("mp4"));
        QVERIFY(source);
        ClipSettings look;
        // This is the flag the loop below watches while the export runs.
        look.setOriginal(true);
        SequenceItem item(source.get(), &look, 0, source->frames, QUuid::createUuid());
        const QString destination = TestEnvironment::scratchFolder("original");
        const auto settings = ExportHarness::outputSettings(destination, 0, QSize(64, 48));
        std::atomic<bool> running{true};
        bool result = false;
        // The job is run directly because ExportRun would block this thread until the end, leaving
        // no time to read the flag. The flag and the result are declared before the thread object,
        // so they outlive it.
        const std::unique_ptr<QThread> render(QThread::create([&] {
            ExportJob job(&running, m_surface.get());
            result = job.run(&item, settings.get());
        }));
        int cleared = 0;
        int reads = 0;
        render->start();
        // wait(0) returns at once, false while the thread still runs, which makes it the loop's
        // clock. Once it returns true the thread has ended and its result can be read here.
        while (!render->wait(0)) {
            ++reads;
            if (!look.getOriginal())
                ++cleared;
            QThread::usleep(100);
        }
        QVERIFY(result);
        // Without a single read the next check would pass having observed nothing.
        QVERIFY(reads > 0);
        QCOMPARE(cleared, 0);
        const QList<QByteArray> luma = lumaOf({source->path, destination + "/original.mov"});
        // Two failed decodings would both be empty and equal in size, so the source's plane is
        // checked first.
        QVERIFY(!luma[0].isEmpty());
        QCOMPARE(luma[1].size(), luma[0].size());
        const double psnr = MovieProbe::psnr(luma[1], luma[0]);
        // The limit is an upper one: had the export followed the flag and left out the grade, the
        // movie would be close to the source and the PSNR high.
        QVERIFY2(psnr < 35.0, qPrintable(QString::number(psnr)));
    }

    void fullRangeKeepsItsContrast_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("Media Foundation decoding") << "mp4-full";
        QTest::newRow("FFmpeg decoding") << "ts-full";
    }
    void fullRangeKeepsItsContrast()
    {
        QFETCH(QString, kind);
        const auto source = asset("full-" + kind, clipOf(kind));
        QVERIFY(source);
        // Checked before the export, so a range the reader got wrong fails here and not later as
        // an unexplained difference in contrast.
        QCOMPARE(source->colorRange, 2u);
        ClipSettings grade = ExportHarness::neutralGrade();
        SequenceItem item(source.get(), &grade, 0, source->frames, QUuid::createUuid());
        const QString destination = TestEnvironment::scratchFolder("full-" + kind);
        const auto settings = ExportHarness::outputSettings(destination, 0, QSize(64, 48));
        QVERIFY(ExportRun(&item, settings.get(), m_surface.get()).result);
        const QString movie = destination + "/full-" + kind + ".mov";
        // The samples and their tag have to agree, since a player scales by the tag. The movie of
        // a full-range clip therefore has to be tagged full range too.
        QCOMPARE(MovieProbe::stream(MovieProbe::probe(movie), "video").value("color_range").toString(),
                 QString("pc"));
        // Both files are brought to limited range before they are compared. Full range 0 to 255
        // becomes 16 to 235; if the export had squeezed the levels once more, they would end near
        // 30 and 218 and the PSNR would drop.
        const QList<QByteArray> luma = lumaOf({source->path, movie});
        const double psnr = MovieProbe::psnr(luma[1], luma[0]);
        QVERIFY2(psnr >= 40.0, qPrintable(QString::number(psnr)));
    }

    void soundStaysInStepWithThePicture()
    {
        // The sound starts 0.4 s before the picture and is silent until the picture starts.
        const QString path = m_clips + "/late-picture.ts";
        // The offset applies to the input that follows it, the picture, so it runs from 0.4 to 1.4
        // s. The tone is muted up to 0.4 s and also ends at 1.4 s.
        QVERIFY(!MovieProbe::run("ffmpeg", {"-v",
                                            "error",
                                            "-y",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=f=440:r=48000:d=1.4,volume='if(lt(t,0.4),0,1)':eval=frame",
                                            "-itsoffset",
                                            "0.4",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "color=c=gray:s=64x48:r=25:d=1",
                                            "-map",
                                            "1:v",
                                            "-map",
                                            "0:a",
                                            "-c:v",
                                            "libx264",
                                            "-c:a",
                                            "aac",
                                            path})
                     .isNull());
        AssetMetadata source;
        // This clip isn't made by the factory, so its record is filled here by hand.
        QVERIFY(ExportHarness::fillAsset(path, &source));
        ClipSettings grade = ExportHarness::neutralGrade();
        SequenceItem item(&source, &grade, 0, source.frames, QUuid::createUuid());
        const QString destination = TestEnvironment::scratchFolder("late-picture");
        const auto settings = ExportHarness::outputSettings(destination, 0, QSize(64, 48));
        QVERIFY(ExportRun(&item, settings.get(), m_surface.get()).result);
        const QByteArray sound = MovieProbe::monoSound(destination + "/late-picture.mov", 48000);
        // The movie's first tenths of a second carry the tone that plays with the first pictures.
        const int from = 4800;
        const int to = 14400;
        // The size is in bytes and a sample has two, so the loop needs at least 28800 bytes.
        QVERIFY(sound.size() >= to * 2);
        const auto* samples = reinterpret_cast<const qint16*>(sound.constData());
        // Summed as double because 9600 squares of 16-bit samples can reach about 10^13, far
        // beyond an int.
        double energy = 0.0;
        for (int i = from; i < to; ++i)
            energy += double(samples[i]) * samples[i];
        const double rms = std::sqrt(energy / (to - from));
        // ffmpeg's sine source peaks at an eighth of full scale, about 4096, which is a root mean
        // square near 2900. The limit of 1000 leaves room for encoding and still rules out
        // silence.
        QVERIFY2(rms > 1000.0, qPrintable(QString::number(rms)));
    }

    void exportsImageSequences()
    {
        // The dot in the name shows that just the last extension is cut: folder and images have to
        // keep "shot.final".
        const auto source = asset("shot.final", clipOf("mp4"));
        QVERIFY(source);
        ClipSettings grade = ExportHarness::neutralGrade();
        SequenceItem item(source.get(), &grade, 3, 10, QUuid::createUuid());
        const QString destination = TestEnvironment::scratchFolder("tiff");
        const auto settings =
            ExportHarness::outputSettings(destination, t_OutputSettings::TiffSequenceFormat, QSize(80, 60));
        const ExportRun run(&item, settings.get(), m_surface.get());
        QVERIFY(run.initialized);
        QVERIFY(run.result);
        QCOMPARE(run.statuses.first(), 0);
        QCOMPARE(run.statuses.last(), RowDone);

        QDir folder(destination + "/shot.final");
        QStringList expected;
        // Images are numbered by the clip's frames and not from 0, padded to six digits: the first
        // is shot.final.000003.tiff and the last shot.final.000009.tiff.
        for (int frame = 3; frame < 10; ++frame)
            expected << QString("shot.final.%1.tiff").arg(frame, 6, 10, QChar('0'));
        // With padded numbers the order by name is the order of frames, and comparing the whole
        // list also catches a file too many.
        QCOMPARE(folder.entryList(QDir::Files, QDir::Name), expected);
        for (int frame = 3; frame < 10; ++frame) {
            const QImage image(folder.filePath(expected[frame - 3]));
            QCOMPARE(image.size(), QSize(80, 60));
            QVERIFY(image.hasAlphaChannel());
            QCOMPARE(qAlpha(image.pixel(40, 30)), 255);
            // The white bar is at the top.
            QVERIFY(qGray(image.pixel(40, 2)) > 200);
            QVERIFY(qGray(image.pixel(40, 58)) < 120);
            QCOMPARE(ClipFactory::frameNumberOf(image), frame);
        }
    }

    void cancellingAMovieDeletesIt()
    {
        const auto source = asset("cancel", clipOf("mp4"));
        QVERIFY(source);
        ClipSettings grade = ExportHarness::neutralGrade();
        SequenceItem item(source.get(), &grade, 0, source->frames, QUuid::createUuid());
        const QString destination = TestEnvironment::scratchFolder("cancel-movie");
        const auto settings = ExportHarness::outputSettings(destination, 1, QSize(64, 48));
        // The flag is cleared when status 3 arrives, in the middle of the movie. Cancelling isn't
        // a failure: the result stays true and the row goes back to queued.
        const ExportRun run(&item, settings.get(), m_surface.get(), 3);
        QVERIFY(run.result);
        QCOMPARE(run.statuses.last(), RowQueued);
        QVERIFY(!run.statuses.contains(RowDone));
        // No file under any name may remain, so a partly written one counts as well.
        QVERIFY(QDir(destination).entryList(QDir::Files).isEmpty());
    }

    void cancellingASequenceKeepsItsFiles()
    {
        const auto source = asset("cancel-tiff", clipOf("mp4"));
        QVERIFY(source);
        ClipSettings grade = ExportHarness::neutralGrade();
        SequenceItem item(source.get(), &grade, 0, source->frames, QUuid::createUuid());
        const QString destination = TestEnvironment::scratchFolder("cancel-tiff");
        const auto settings =
            ExportHarness::outputSettings(destination, t_OutputSettings::TiffSequenceFormat, QSize(64, 48));
        const ExportRun run(&item, settings.get(), m_surface.get(), 3);
        QVERIFY(run.result);
        // Unlike a cancelled movie, the sequence doesn't go back to queued: its last status is the
        // count of images written, and the same number of files is on the disk.
        QCOMPARE(run.statuses.last(), 3);
        QCOMPARE(QDir(destination + "/cancel-tiff").entryList(QDir::Files).size(), 3);
    }

    void refusedExports_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("movie onto its own source") << "source";
        // Both sides 0 are the clip's own size, and an odd side is rounded up
        // (TestRealFootage::anOddSizeIsExportedOneLonger); one side 0 has no picture.
        QTest::newRow("zero output width") << "zero";
    }
    void refusedExports()
    {
        QFETCH(QString, scenario);
        ClipFactory::Clip clip = clipOf("mp4");
        // A movie is written as mov, so the clip has to be one too for the source scenario to give
        // the output the very path of its source.
        clip.extension = "mov";
        const auto source = asset("refused-" + scenario, clip);
        QVERIFY(source);
        // Taken before the run, so the comparison at the end shows whether a refused export
        // touched its source.
        const QByteArray original = digest(source->path);
        ClipSettings grade = ExportHarness::neutralGrade();
        SequenceItem item(source.get(), &grade, 0, source->frames, QUuid::createUuid());
        const QSize size = scenario == "zero" ? QSize(0, 48) : QSize(64, 48);
        const QString destination =
            scenario == "source" ? m_clips : TestEnvironment::scratchFolder("refused");
        const auto settings = ExportHarness::outputSettings(destination, 0, size);
        const ExportRun run(&item, settings.get(), m_surface.get());
        // The refusal has to come from initialize, before the movie run begins.
        QVERIFY(!run.initialized);
        QCOMPARE(digest(source->path), original);
    }

    void aMissingSourceFailsTheStreamProbe()
    {
        // Without the reader's context the FFmpeg mapping opens the file itself: a file that is
        // not there fails the mapping instead of mapping no streams.
        const QString missing = m_clips + "/gone.ts";
        // The test depends on this path being absent.
        QVERIFY(!QFile::exists(missing));
        const LibAVSourceFile::Streams gone = LibAVSourceFile::streams(nullptr, missing);
        QVERIFY(FAILED(gone.result));
        // The message has to name the file, so that a user can tell which clip is gone.
        QVERIFY2(gone.error.contains(missing), qPrintable(gone.error));

        // The same call on a file that exists has to succeed and find both streams, which ties the
        // failure above to the absent file and not to the null context.
        const auto source = asset("probed", clipOf("ts"));
        QVERIFY(source);
        const LibAVSourceFile::Streams found = LibAVSourceFile::streams(nullptr, source->path);
        QVERIFY(SUCCEEDED(found.result));
        QVERIFY(found.video);
        QVERIFY(found.audio);
    }

    void aFailedJobSaysWhyInPlainText()
    {
        ClipFactory::Clip clip = clipOf("mp4");
        clip.extension = "mov";
        const auto source = asset("says-why", clip);
        QVERIFY(source);
        ClipSettings grade = ExportHarness::neutralGrade();
        SequenceItem item(source.get(), &grade, 0, source->frames, QUuid::createUuid());
        // The destination is the clip's own folder, so the movie would replace its source and the
        // job fails.
        const auto settings = ExportHarness::outputSettings(m_clips, 0, QSize(64, 48));
        const ExportRun run(&item, settings.get(), m_surface.get());
        QVERIFY(!run.result);
        // The whole list is compared: the failure is reported once, with no frame count before it.
        QCOMPARE(run.statuses, QList<int>{int(RenderStatus::Failed)});
        QVERIFY2(run.errorText.contains(source->path), qPrintable(run.errorText));
        QVERIFY(!run.errorText.contains("<br />"));
    }

    void anUnwritableImageFailsTheSequence()
    {
        const auto source = asset("blocked", clipOf("mp4"));
        QVERIFY(source);
        ClipSettings grade = ExportHarness::neutralGrade();
        SequenceItem item(source.get(), &grade, 0, 5, QUuid::createUuid());
        const QString destination = TestEnvironment::scratchFolder("blocked");
        // A folder where the second image belongs.
        QVERIFY(QDir().mkpath(destination + "/blocked/blocked.000001.tiff"));
        // The item covers frames 0 to 4, so image 000000 has a free path and the obstacle comes
        // with the second.
        const auto settings =
            ExportHarness::outputSettings(destination, t_OutputSettings::TiffSequenceFormat, QSize(64, 48));
        const ExportRun run(&item, settings.get(), m_surface.get());
        // The obstacle isn't noticed at the start: initialize succeeds, and the failure has to
        // come out of the image run.
        QVERIFY(run.initialized);
        QVERIFY(!run.result);
        QVERIFY(!run.statuses.contains(RowDone));
    }
};

// Supplies main with the application object that the offscreen surface needs. The class is
// declared in a source file, so the moc output has to be included below it.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
