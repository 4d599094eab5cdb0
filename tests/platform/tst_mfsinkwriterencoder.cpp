/*
 * Drives a sink writer through short H.264 and AAC movies and judges the results from outside, by
 * probing and decoding the files it leaves. The builders at the top make stream types, encoder
 * parameters and sound, and writeMovie strings them into one complete run with settings from a
 * MovieRecipe. Tests that need another order of calls or irregular samples use the writer
 * directly. A normal run goes open, addStream, setInputType, beginWriting, writeSample, finalize,
 * and the finished file is probed after that last call.
 */
#include "platform/mf/MFSinkVideoEncoder.h"
#include "platform/mf/MFSinkWriterEncoder.h"
#include "tests/support/MovieProbe.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QTest>

#include <cmath>

using namespace Velora;
using Velora::Test::MovieProbe;
using Velora::Test::TestEnvironment;

namespace {

// Sample times and durations count 100-ns units, so a frame at 25 fps lasts 10000000 / 25 =
// 400000.
constexpr LONGLONG Second = 10000000;

// Builds both the H.264 output and the YUY2 input, so a matching pair differs in its subtype
// alone. encodesMovies depends on the level and interlace mode set here when it expects level 51
// and progressive fields. A numerator of 0 yields the type without a frame rate that refusesTypes
// needs.
MFSinkStreamType videoType(MFSinkStreamType::Subtype subtype, QSize size, UINT32 numerator = 25,
                           UINT32 denominator = 1)
{
    MFSinkStreamType type;
    type.major = MFSinkStreamType::Video;
    type.subtype = subtype;
    type.width = UINT32(size.width());
    type.height = UINT32(size.height());
    type.frameRateNumerator = numerator;
    type.frameRateDenominator = denominator;
    type.interlaceMode = 2;
    type.level = 51;
    type.averageBitrate = 0xFFFFFFFFu;
    return type;
}

// The byte rate follows the channel count alone: 24000 for mono and stereo, 72000 for six
// channels, whatever the sample rate. The 16 bits match the samples made by tone().
MFSinkStreamType audioType(MFSinkStreamType::Subtype subtype, UINT32 rate, UINT32 channels)
{
    MFSinkStreamType type;
    type.major = MFSinkStreamType::Audio;
    type.subtype = subtype;
    type.samplesPerSecond = rate;
    type.channels = channels;
    type.bitsPerSample = 16;
    type.averageBytesPerSecond = channels < 3 ? 24000 : 72000;
    type.blockAlignment = 1;
    return type;
}

// One number feeds both quality and qualityVsSpeed, so a movie written at 50 differs from one
// written at 100 in both settings, not just in one.
MFSinkEncoderParams qualityParams(UINT32 quality)
{
    MFSinkEncoderParams params;
    params.hasRateControlMode = params.hasQuality = params.hasQualityVsSpeed = true;
    params.rateControlMode = 3;
    params.quality = params.qualityVsSpeed = quality;
    return params;
}

// A tone of the given length as interleaved 16-bit samples.
QByteArray tone(int frames, int channels)
{
    QByteArray samples(frames * channels * 2, '\0');
    auto* values = reinterpret_cast<int16_t*>(samples.data());
    // The integer division i / channels comes first, so the channels of one frame share a value:
    // in stereo, i = 6 and i = 7 both give frame 3. The angle grows by 0.05 a frame, about 382 Hz
    // at 48 kHz, and starts from zero again on each call.
    for (int i = 0; i < frames * channels; ++i)
        values[i] = int16_t(8000.0 * std::sin(i / channels * 0.05));
    return samples;
}

// The defaults describe a complete movie of ten limited-range frames at 25 fps with stereo sound,
// 0.4 seconds long, and a test changes just the fields it is about. Rates are fractions so that
// 30000/1001 stays exact.
struct MovieRecipe
{
    QSize size{64, 48};
    UINT32 numerator = 25;
    UINT32 denominator = 1;
    UINT32 nominalRange = 2;
    UINT32 quality = 100;
    int frames = 10;
    bool audio = true;
    UINT32 inputRate = 48000;
    UINT32 inputChannels = 2;
    UINT32 outputRate = 48000;
    UINT32 outputChannels = 2;
};

// Writes recipe.frames frames (frame-numbered times) and the audio of the same length.
HRESULT writeMovie(const QString& path, const MovieRecipe& recipe, const QByteArray& frames)
{
    // Later steps run only while the earlier ones succeeded, so the caller gets the first failing
    // HRESULT. After a failure finalize is skipped and the writer is destroyed unfinalised.
    MFSinkWriterEncoder writer(path);
    HRESULT hr = writer.open();
    DWORD video = 0;
    DWORD audio = 0;
    MFSinkStreamType input =
        videoType(MFSinkStreamType::YUY2, recipe.size, recipe.numerator, recipe.denominator);
    // The range is set on the input type alone, so the range checks in encodesMovies show that it
    // passes from the input to the finished file.
    input.nominalRange = recipe.nominalRange;
    if (SUCCEEDED(hr))
        hr = writer.addStream(
            videoType(MFSinkStreamType::H264, recipe.size, recipe.numerator, recipe.denominator), &video);
    if (SUCCEEDED(hr))
        hr = writer.setInputType(video, input, qualityParams(recipe.quality));
    if (SUCCEEDED(hr) && recipe.audio)
        hr = writer.addStream(audioType(MFSinkStreamType::AAC, recipe.outputRate, recipe.outputChannels),
                              &audio);
    if (SUCCEEDED(hr) && recipe.audio)
        hr = writer.setInputType(
            audio, audioType(MFSinkStreamType::PCM, recipe.inputRate, recipe.inputChannels), {});
    if (SUCCEEDED(hr))
        hr = writer.beginWriting();
    const int frameBytes = recipe.size.width() * recipe.size.height() * 2;
    // Multiplying first keeps the precision, but the division still truncates: 30000/1001 fps
    // gives 10010000000 / 30000 = 333666 units. The audio count below truncates too, from 1471.47
    // to 1471 frames a picture at 44100 Hz.
    const LONGLONG duration = Second * recipe.denominator / recipe.numerator;
    const int audioFrames = int(recipe.inputRate * recipe.denominator / recipe.numerator);
    for (int i = 0; SUCCEEDED(hr) && i < recipe.frames; ++i) {
        // The modulo starts the pictures over when the movie is longer than the supply: with five
        // source frames, i = 7 reads frame 2. So frames must hold whole pictures and at least one
        // of them, since an empty array would mean a division by zero.
        hr = writer.writeSample(video, frames.mid((i * frameBytes) % frames.size(), frameBytes), i * duration,
                                duration);
        if (SUCCEEDED(hr) && recipe.audio)
            hr = writer.writeSample(audio, tone(audioFrames, int(recipe.inputChannels)), i * duration,
                                    duration);
    }
    return SUCCEEDED(hr) ? writer.finalize() : hr;
}

// A writer with one video stream of a size, writing begun.
void beginVideoOnly(MFSinkWriterEncoder& writer, QSize size, DWORD* video)
{
    // QCOMPARE returns from this helper alone, so after a failure here the calling test still goes
    // on to its next statement.
    QCOMPARE(writer.open(), S_OK);
    QCOMPARE(writer.addStream(videoType(MFSinkStreamType::H264, size), video), S_OK);
    QCOMPARE(writer.setInputType(*video, videoType(MFSinkStreamType::YUY2, size), {}), S_OK);
    QCOMPARE(writer.beginWriting(), S_OK);
}

// ffprobe gives rates as fractions such as "30000/1001". Text without exactly one slash, or with a
// zero denominator as in "0/0", yields 0.0, a rate that no recipe here expects.
double frameRate(const QString& text)
{
    const QStringList parts = text.split('/');
    return parts.size() == 2 && parts[1].toDouble() ? parts[0].toDouble() / parts[1].toDouble() : 0.0;
}

} // namespace

// QTest::addColumn and QFETCH need these types registered, and the macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(MFSinkStreamType)
Q_DECLARE_METATYPE(MovieRecipe)

class TestMFSinkWriterEncoder : public QObject
{
    Q_OBJECT
private:
    QString moviePath(const QString& name) { return TestEnvironment::scratchFolder("sink") + "/" + name; }

private Q_SLOTS:
    // refusedAtInput tells which call must object. Where it is false, addStream has to refuse the
    // output type and the row's input type goes unused.
    void refusesTypes_data()
    {
        QTest::addColumn<MFSinkStreamType>("output");
        QTest::addColumn<MFSinkStreamType>("input");
        QTest::addColumn<bool>("refusedAtInput");
        const MFSinkStreamType h264 = videoType(MFSinkStreamType::H264, {64, 48});
        const MFSinkStreamType yuy2 = videoType(MFSinkStreamType::YUY2, {64, 48});
        MFSinkStreamType aac = audioType(MFSinkStreamType::AAC, 48000, 2);
        QTest::newRow("empty output") << MFSinkStreamType() << yuy2 << false;
        QTest::newRow("odd width") << videoType(MFSinkStreamType::H264, {63, 48}) << yuy2 << false;
        QTest::newRow("odd height") << videoType(MFSinkStreamType::H264, {64, 47}) << yuy2 << false;
        QTest::newRow("zero size") << videoType(MFSinkStreamType::H264, {0, 0}) << yuy2 << false;
        QTest::newRow("no frame rate") << videoType(MFSinkStreamType::H264, {64, 48}, 0) << yuy2 << false;
        QTest::newRow("empty input") << h264 << MFSinkStreamType() << true;
        // This input is well formed in itself and fails only against its stream, 32 pixels wide
        // where the output has 64: the writer is not expected to scale.
        QTest::newRow("input of another size") << h264 << videoType(MFSinkStreamType::YUY2, {32, 48}) << true;
        QTest::newRow("input not YUY2") << h264 << videoType(MFSinkStreamType::H264, {64, 48}) << true;
        QTest::newRow("audio without channels")
            << audioType(MFSinkStreamType::AAC, 48000, 0) << yuy2 << false;
        MFSinkStreamType pcm8 = audioType(MFSinkStreamType::PCM, 48000, 2);
        pcm8.bitsPerSample = 8;
        QTest::newRow("8-bit audio input") << aac << pcm8 << true;
    }
    void refusesTypes()
    {
        QFETCH(MFSinkStreamType, output);
        QFETCH(MFSinkStreamType, input);
        QFETCH(bool, refusedAtInput);
        MFSinkWriterEncoder writer(moviePath("refused.mov"));
        QCOMPARE(writer.open(), S_OK);
        // With one stream 99 is no valid index, so addStream must overwrite it. Otherwise
        // setInputType would report an unknown stream number instead of the bad media type.
        DWORD index = 99;
        const HRESULT added = writer.addStream(output, &index);
        if (!refusedAtInput) {
            QCOMPARE(added, MFSinkWriterEncoder::InvalidMediaType);
            return;
        }
        QCOMPARE(added, S_OK);
        QCOMPARE(writer.setInputType(index, input, qualityParams(100)),
                 MFSinkWriterEncoder::InvalidMediaType);
        // A stream without an accepted input type cannot be written.
        QCOMPARE(writer.beginWriting(), MFSinkWriterEncoder::InvalidMediaType);
    }

    void refusesRequestsOutOfOrder()
    {
        MFSinkWriterEncoder unopened(moviePath("never.mov"));
        DWORD index = 0;
        QCOMPARE(unopened.addStream(videoType(MFSinkStreamType::H264, {64, 48}), &index),
                 MFSinkWriterEncoder::InvalidRequest);
        MFSinkWriterEncoder nowhere(moviePath("missing-folder/x.mov"));
        QVERIFY(FAILED(nowhere.open()));

        // Refused calls must leave the writer usable, because this same one goes on to begin
        // writing and to finalize successfully.
        MFSinkWriterEncoder writer(moviePath("order.mov"));
        QCOMPARE(writer.open(), S_OK);
        QCOMPARE(writer.beginWriting(), MFSinkWriterEncoder::InvalidRequest);
        QCOMPARE(writer.addStream(videoType(MFSinkStreamType::H264, {64, 48}), &index), S_OK);
        QCOMPARE(writer.setInputType(index, videoType(MFSinkStreamType::YUY2, {64, 48}), {}), S_OK);
        QCOMPARE(writer.writeSample(index, QByteArray(64 * 48 * 2, 'x'), 0, 0),
                 MFSinkWriterEncoder::InvalidRequest);
        QCOMPARE(writer.setInputType(5, videoType(MFSinkStreamType::YUY2, {64, 48}), {}),
                 MFSinkWriterEncoder::InvalidStreamNumber);
        QCOMPARE(writer.beginWriting(), S_OK);
        QCOMPARE(writer.writeSample(1, QByteArray(64 * 48 * 2, 'x'), 0, 0),
                 MFSinkWriterEncoder::InvalidStreamNumber);
        // A 64x48 YUY2 picture takes 64 * 48 * 2 = 6144 bytes, so 100 are too few. The finalize
        // that follows succeeds although no sample was accepted.
        QCOMPARE(writer.writeSample(index, QByteArray(100, 'x'), 0, 0), E_INVALIDARG);
        QCOMPARE(writer.finalize(), S_OK);
        QCOMPARE(writer.finalize(), MFSinkWriterEncoder::InvalidRequest);
    }

    void streamIndicesFollowAddStream()
    {
        const QString path = moviePath("indices.mov");
        const QByteArray frames = MovieProbe::testFrames("testsrc2", {64, 48}, 5);
        MFSinkWriterEncoder writer(path);
        QCOMPARE(writer.open(), S_OK);
        DWORD audio = 9, other = 9, video = 9;
        // A stream that is neither video nor audio gets an index and its samples are accepted, yet
        // it stays out of the movie: three streams are added and the probe counts two. The
        // writer's indices therefore need not equal the stream numbers in the file.
        MFSinkStreamType data;
        data.major = MFSinkStreamType::OtherMajorType;
        data.subtype = MFSinkStreamType::OtherSubtype;
        QCOMPARE(writer.addStream(audioType(MFSinkStreamType::AAC, 44100, 1), &audio), S_OK);
        QCOMPARE(writer.addStream(data, &other), S_OK);
        QCOMPARE(writer.addStream(videoType(MFSinkStreamType::H264, {64, 48}), &video), S_OK);
        QCOMPARE(audio, DWORD(0));
        QCOMPARE(other, DWORD(1));
        QCOMPARE(video, DWORD(2));
        QCOMPARE(writer.setInputType(audio, audioType(MFSinkStreamType::PCM, 44100, 1), {}), S_OK);
        QCOMPARE(writer.setInputType(other, data, {}), S_OK);
        QCOMPARE(writer.setInputType(video, videoType(MFSinkStreamType::YUY2, {64, 48}), qualityParams(50)),
                 S_OK);
        QCOMPARE(writer.beginWriting(), S_OK);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(writer.writeSample(video, frames.mid(i * 64 * 48 * 2, 64 * 48 * 2), i * Second / 25, 0),
                     S_OK);
            QCOMPARE(writer.writeSample(audio, tone(1764, 1), i * Second / 25, Second / 25), S_OK);
            QCOMPARE(writer.writeSample(other, "data", i * Second / 25, Second / 25), S_OK);
        }
        QCOMPARE(writer.sendStreamTick(other, Second), S_OK);
        // Ending the segment twice is accepted, and finalize is still needed afterwards.
        QCOMPARE(writer.notifyEndOfSegment(video), S_OK);
        QCOMPARE(writer.notifyEndOfSegment(video), S_OK);
        QCOMPARE(writer.finalize(), S_OK);

        const QJsonObject probe = MovieProbe::probe(path);
        QCOMPARE(MovieProbe::streamCount(probe), 2);
        QCOMPARE(MovieProbe::stream(probe, "audio").value("codec_name").toString(), QString("aac"));
        QCOMPARE(MovieProbe::stream(probe, "audio").value("channels").toInt(), 1);
        QCOMPARE(MovieProbe::stream(probe, "video").value("nb_read_frames").toString(), QString("5"));
    }

    void encodesMovies_data()
    {
        QTest::addColumn<MovieRecipe>("recipe");
        QTest::addColumn<int>("expectedRate");
        MovieRecipe plain;
        QTest::newRow("25 fps, limited, stereo 48 kHz") << plain << 48000;
        MovieRecipe ntsc;
        ntsc.size = QSize(160, 120);
        ntsc.numerator = 30000;
        ntsc.denominator = 1001;
        ntsc.nominalRange = 1;
        ntsc.frames = 15;
        ntsc.inputRate = ntsc.outputRate = 44100;
        ntsc.outputChannels = 6;
        QTest::newRow("29.97 fps, full range, stereo remixed to 5.1") << ntsc << 44100;
        MovieRecipe odd;
        odd.numerator = 24;
        // AAC has no standard rate of 37800 Hz. The expected 32000 is both the next lower one and
        // the nearest, 5800 away against 6300 for 44100.
        odd.inputRate = odd.outputRate = 37800;
        odd.inputChannels = odd.outputChannels = 1;
        QTest::newRow("24 fps, mono at a rate AAC lacks") << odd << 32000;
        MovieRecipe silent;
        silent.audio = false;
        silent.frames = 3;
        QTest::newRow("video only") << silent << 0;
    }
    void encodesMovies()
    {
        QFETCH(MovieRecipe, recipe);
        QFETCH(int, expectedRate);
        const QString path =
            moviePath(QString("movie-%1.mov").arg(QTest::currentDataTag()).replace(' ', '_'));
        // Five pictures are enough for the recipes with 10 or 15 frames, because writeMovie
        // repeats them. They are made in the range that the recipe declares.
        const QByteArray frames =
            MovieProbe::testFrames("testsrc2", recipe.size, 5, recipe.nominalRange == 1);
        QCOMPARE(writeMovie(path, recipe, frames), S_OK);

        const QJsonObject probe = MovieProbe::probe(path);
        const QJsonObject video = MovieProbe::stream(probe, "video");
        QCOMPARE(video.value("codec_name").toString(), QString("h264"));
        QCOMPARE(video.value("profile").toString(), QString("High"));
        QCOMPARE(video.value("level").toInt(), 51);
        // The decoder names full-range 4:2:0 "yuvj420p".
        QCOMPARE(video.value("pix_fmt").toString(),
                 QString(recipe.nominalRange == 1 ? "yuvj420p" : "yuv420p"));
        QCOMPARE(video.value("width").toInt(), recipe.size.width());
        QCOMPARE(video.value("height").toInt(), recipe.size.height());
        QCOMPARE(frameRate(video.value("r_frame_rate").toString()),
                 double(recipe.numerator) / recipe.denominator);
        // Comparing the average as well as the nominal rate shows that the truncated sample times
        // do not leak into the file: steps of 333666 units would give a slightly higher rate than
        // 30000/1001.
        QCOMPARE(frameRate(video.value("avg_frame_rate").toString()),
                 double(recipe.numerator) / recipe.denominator);
        QCOMPARE(video.value("nb_read_frames").toString().toInt(), recipe.frames);
        QCOMPARE(video.value("color_range").toString(), QString(recipe.nominalRange == 1 ? "pc" : "tv"));
        // Neither videoType nor writeMovie sets a colour description besides the range, so these
        // tags have to come from the writer's side.
        QCOMPARE(video.value("color_space").toString(), QString("bt709"));
        QCOMPARE(video.value("color_primaries").toString(), QString("bt709"));
        QCOMPARE(video.value("color_transfer").toString(), QString("bt709"));
        QCOMPARE(video.value("field_order").toString(), QString("progressive"));
        QCOMPARE(video.value("sample_aspect_ratio").toString(), QString("1:1"));

        const QJsonObject audio = MovieProbe::stream(probe, "audio");
        QCOMPARE(audio.isEmpty(), !recipe.audio);
        if (recipe.audio) {
            QCOMPARE(audio.value("codec_name").toString(), QString("aac"));
            QCOMPARE(audio.value("sample_rate").toString().toInt(), expectedRate);
            QCOMPARE(audio.value("channels").toInt(), int(recipe.outputChannels));
            // For the 29.97 fps row this is 15 * 1001 / 30000 = 0.5005 seconds. The tolerance
            // leaves room for whole AAC packets of 1024 frames, which last 32 ms at 32 kHz.
            const double expected = double(recipe.frames) * recipe.denominator / recipe.numerator;
            QVERIFY2(qAbs(audio.value("duration").toString().toDouble() - expected) < 0.05,
                     qPrintable(audio.value("duration").toString()));
        }
    }

    void highQualityKeepsThePicture_data()
    {
        QTest::addColumn<bool>("fullRange");
        QTest::newRow("limited range") << false;
        QTest::newRow("full range") << true;
    }
    void highQualityKeepsThePicture()
    {
        QFETCH(bool, fullRange);
        MovieRecipe recipe;
        recipe.size = QSize(160, 120);
        recipe.frames = 5;
        recipe.audio = false;
        recipe.nominalRange = fullRange ? 1 : 2;
        const QString path = moviePath(fullRange ? "quality-full.mov" : "quality-limited.mov");
        const QByteArray frames = MovieProbe::testFrames("testsrc2", recipe.size, recipe.frames, fullRange);
        QCOMPARE(writeMovie(path, recipe, frames), S_OK);
        // Decoded without range conversion, the source's own code values must come back.
        const QByteArray decoded = MovieProbe::decodedFrames(path, fullRange ? "yuvj420p" : "yuv420p");
        // Luma alone is compared, because 4:2:0 has chroma for every second row where YUY2 has it
        // for each, so the chroma samples do not pair up. Against a peak of 255, 45 dB is an error
        // of about 1.4 code values.
        const double psnr =
            MovieProbe::psnr(MovieProbe::lumaOf420(decoded, recipe.size), MovieProbe::lumaOfYuy2(frames));
        QVERIFY2(psnr >= 45.0, qPrintable(QString::number(psnr)));
    }

    void qualityMapsOntoRateFactorAndPreset()
    {
        double previous = 100.0;
        // A higher quality must give a strictly lower factor at each of the 101 steps, without
        // reaching zero. Values above 100 count as 100, which the comparison with 500 below
        // checks.
        for (UINT32 quality = 0; quality <= 100; ++quality) {
            const double factor = MFSinkVideoEncoder::rateFactorForQuality(quality);
            QVERIFY(factor < previous);
            QVERIFY(factor > 0.0);
            previous = factor;
        }
        QVERIFY(MFSinkVideoEncoder::rateFactorForQuality(100) <= 14.0);
        QCOMPARE(MFSinkVideoEncoder::rateFactorForQuality(500),
                 MFSinkVideoEncoder::rateFactorForQuality(100));
        const QStringList presets = {"veryfast", "faster", "fast"};
        int previousPreset = 0;
        for (UINT32 speed = 0; speed <= 100; ++speed) {
            // An unknown preset gives -1 and fails at once, since previousPreset starts at 0. The
            // list runs from fastest to slowest, so the index may rise or stay but not fall.
            const int preset = presets.indexOf(MFSinkVideoEncoder::presetForQualityVsSpeed(speed));
            QVERIFY(preset >= previousPreset);
            previousPreset = preset;
        }
        QCOMPARE(previousPreset, 2);

        MovieRecipe recipe;
        recipe.size = QSize(160, 120);
        recipe.audio = false;
        const QByteArray frames = MovieProbe::testFrames("testsrc2", recipe.size, 10);
        // The recipe, pictures and frame count stay the same for both movies, so the difference in
        // file size comes from the quality setting.
        recipe.quality = 50;
        QCOMPARE(writeMovie(moviePath("q50.mov"), recipe, frames), S_OK);
        recipe.quality = 100;
        QCOMPARE(writeMovie(moviePath("q100.mov"), recipe, frames), S_OK);
        QVERIFY(QFile(moviePath("q50.mov")).size() < QFile(moviePath("q100.mov")).size());
    }

    void timestampsStayStrictlyIncreasing()
    {
        const QString path = moviePath("times.mov");
        const QByteArray frame = MovieProbe::testFrames("testsrc2", {64, 48}, 1);
        MFSinkWriterEncoder writer(path);
        DWORD video = 0;
        beginVideoOnly(writer, {64, 48}, &video);
        // Three without time, three at the same time, one going back, one without a duration.
        const LONGLONG times[] = {-1, -1, -1, Second, Second, Second, 0, -1};
        // The condition picks out the sample that goes back to 0: it alone has a duration of 0.
        // The last one has no time but does last 400000 units, so the writer must place both of
        // them after the samples at one second.
        for (LONGLONG time : times)
            QCOMPARE(writer.writeSample(video, frame, time, time == 0 ? 0 : Second / 25), S_OK);
        QCOMPARE(writer.finalize(), S_OK);
        const QByteArray printed =
            MovieProbe::run("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                                        "frame=pts_time", "-of", "csv=p=0", path});
        QStringList lines = QString::fromUtf8(printed).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 8);
        for (int i = 1; i < lines.size(); ++i)
            QVERIFY2(lines[i].toDouble() > lines[i - 1].toDouble(), qPrintable(lines.join(' ')));
        // The samples at one second keep their time.
        QCOMPARE(lines[3].toDouble(), 1.0);
    }

    void audioOfAnyLengthKeepsItsTime()
    {
        const QString path = moviePath("audio.mov");
        MFSinkWriterEncoder writer(path);
        QCOMPARE(writer.open(), S_OK);
        DWORD audio = 0;
        QCOMPARE(writer.addStream(audioType(MFSinkStreamType::AAC, 48000, 2), &audio), S_OK);
        QCOMPARE(writer.setInputType(audio, audioType(MFSinkStreamType::PCM, 48000, 2), {}), S_OK);
        QCOMPARE(writer.beginWriting(), S_OK);
        // 1000 whole stereo frames and a stray byte each, then a second of nothing, then a part more.
        LONGLONG time = 0;
        // The 24 samples hold 24000 frames, half a second, and the stray bytes must not shift the
        // channels or add time. The last half second starts at about 1.5, so the silent gap has to
        // count for the total to reach 2.0 seconds.
        for (int i = 0; i < 24; ++i, time += 1000 * Second / 48000)
            QCOMPARE(writer.writeSample(audio, tone(1000, 2) + 'x', time, 1000 * Second / 48000), S_OK);
        QCOMPARE(writer.sendStreamTick(audio, time), S_OK);
        QCOMPARE(writer.writeSample(audio, tone(24000, 2), time + Second, Second / 2), S_OK);
        QCOMPARE(writer.finalize(), S_OK);
        const QJsonObject stream = MovieProbe::stream(MovieProbe::probe(path), "audio");
        QVERIFY2(qAbs(stream.value("duration").toString().toDouble() - 2.0) < 0.03,
                 qPrintable(stream.value("duration").toString()));
    }

    void releasingAnUnfinalisedWriterClosesTheFile()
    {
        const QString path = moviePath("unfinalised.mov");
        const QByteArray frame = MovieProbe::testFrames("testsrc2", {320, 240}, 1);
        {
            // The inner block destroys the writer before the checks below, with 40 frames, or 1.6
            // seconds of video, written and finalize not called.
            MFSinkWriterEncoder writer(path);
            DWORD video = 0;
            beginVideoOnly(writer, {320, 240}, &video);
            for (int i = 0; i < 40; ++i)
                QCOMPARE(writer.writeSample(video, frame, i * Second / 25, Second / 25), S_OK);
        }
        QVERIFY(QFile::exists(path));
        QVERIFY(QFile::remove(path));
    }
};

QTEST_GUILESS_MAIN(TestMFSinkWriterEncoder)
#include "tst_mfsinkwriterencoder.moc"
