#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"
#include "render/ExportRange.h"

#include <QTest>

using namespace Velora;

namespace {

// The two loops' rules: Media Foundation decoding and FFmpeg decoding.
enum Rule
{
    MediaFoundation,
    LibAV
};

const char* nameOf(ExportRange::Cut cut)
{
    switch (cut) {
    case ExportRange::Cut::Drop:
        return "drop";
    case ExportRange::Cut::Keep:
        return "keep";
    case ExportRange::Cut::Tail:
        return "tail";
    case ExportRange::Cut::End:
        return "end";
    }
    return "?";
}

// A clip of the frames from first to last (exclusive) of an asset of that many frames.
struct Clip
{
    Clip(uint32_t numerator, uint32_t denominator, uint first, uint last, uint32_t frames)
        : item(&asset, nullptr, first, last)
    {
        asset.fpsNumerator = numerator;
        asset.fpsDenominator = denominator;
        asset.frames = frames;
    }
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    ExportRange range(int rule) const
    {
        return rule == MediaFoundation ? ExportRange::forMediaFoundation(item) : ExportRange::forLibAV(item);
    }

    AssetMetadata asset;
    SequenceItem item;
};

void addClipColumns()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<uint>("numerator");
    QTest::addColumn<uint>("denominator");
    QTest::addColumn<uint>("first");
    QTest::addColumn<uint>("last");
    QTest::addColumn<uint>("frames");
}

} // namespace

// Times are in 100-ns units. At 25 fps a frame lasts 400000 and half a frame is 200000; frames 10
// to 20 of a 100-frame clip run from 4000000 to 8000000.
class TestExportRange : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bounds_data()
    {
        addClipColumns();
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<qint64>("frameDuration");
        QTest::newRow("whole times") << int(MediaFoundation) << 25u << 1u << 10u << 20u << 100u << 4000000.0
                                     << 8000000.0 << qint64(400000);
        QTest::newRow("ffmpeg: whole times")
            << int(LibAV) << 25u << 1u << 10u << 20u << 100u << 4000000.0 << 8000000.0 << qint64(400000);
        // 1001/30000 s is 333666.67 units: Media Foundation keeps the fraction, FFmpeg cuts it off,
        // and a frame's nominal duration is cut off on both.
        QTest::newRow("29.97 fps: exact times")
            << int(MediaFoundation) << 30000u << 1001u << 1u << 10u << 100u << 1e7 * 1001 / 30000
            << 1e8 * 1001 / 30000 << qint64(333666);
        QTest::newRow("ffmpeg, 29.97 fps: cut to whole units")
            << int(LibAV) << 30000u << 1001u << 1u << 10u << 100u << 333666.0 << 3336666.0 << qint64(333666);
        // Frame 3 at 23.976 fps is 1251250 units exactly, which the division gives as 1251249.99...:
        // it stays 1251250 instead of being cut down a unit.
        QTest::newRow("ffmpeg, 23.976 fps: a whole time below by rounding error")
            << int(LibAV) << 24000u << 1001u << 3u << 6u << 100u << 1251250.0 << 2502500.0 << qint64(417083);
        QTest::newRow("starts at 0") << int(LibAV) << 25u << 1u << 0u << 100u << 100u << 0.0 << 40000000.0
                                     << qint64(400000);
    }
    void bounds()
    {
        QFETCH(int, rule);
        QFETCH(uint, numerator);
        QFETCH(uint, denominator);
        QFETCH(uint, first);
        QFETCH(uint, last);
        QFETCH(uint, frames);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(qint64, frameDuration);
        const Clip clip(numerator, denominator, first, last, frames);
        const ExportRange range = clip.range(rule);
        QCOMPARE(range.start(), start);
        QCOMPARE(range.end(), end);
        QCOMPARE(range.frameDuration(), frameDuration);
    }

    // A picture belongs to the range by the frame time nearest its time stamp.
    void video_data()
    {
        addClipColumns();
        QTest::addColumn<double>("time");
        QTest::addColumn<QString>("cut");
        const auto row = [](const char* name, int rule, uint numerator, uint denominator, uint first,
                            uint last, uint frames, double time, const char* cut) {
            QTest::newRow(name) << rule << numerator << denominator << first << last << frames << time
                                << QString(cut);
        };
        const int mf = MediaFoundation;
        row("long before the start", mf, 25, 1, 10, 20, 100, 3000000, "drop");
        row("more than half a frame before the start", mf, 25, 1, 10, 20, 100, 3799999, "drop");
        row("half a frame before the start: the start's frame", mf, 25, 1, 10, 20, 100, 3800000, "keep");
        row("at the start", mf, 25, 1, 10, 20, 100, 4000000, "keep");
        row("the range's last frame", mf, 25, 1, 10, 20, 100, 7600000, "keep");
        row("less than half a frame before the end", mf, 25, 1, 10, 20, 100, 7799999, "keep");
        row("half a frame before the end: the end's frame", mf, 25, 1, 10, 20, 100, 7800000, "end");
        row("after the end", mf, 25, 1, 10, 20, 100, 9000000, "end");
        // Running to the clip's end, both loops take every picture the stream has, even those
        // stamped past the end worked out from the frame count (a variable rate's last ones).
        row("to the clip's end: past the end", mf, 25, 1, 10, 100, 100, 40000000, "keep");
        row("ffmpeg, to the clip's end: past the end", LibAV, 25, 1, 10, 100, 100, 40000000, "keep");
        row("ffmpeg: half a frame before the start", LibAV, 25, 1, 10, 20, 100, 3800000, "keep");
        row("ffmpeg: half a frame before the end", LibAV, 25, 1, 10, 20, 100, 7800000, "end");
        // Stamps in whole units fall a fraction short of the frame times at 29.97 fps: frame 1
        // (333666.67) stamped 333666 still starts the range, frame 10 (3336666.67) stamped 3336666
        // still ends it.
        row("29.97 fps: the first frame stamped short", mf, 30000, 1001, 1, 10, 100, 333666, "keep");
        row("29.97 fps: the frame before the start", mf, 30000, 1001, 1, 10, 100, 0, "drop");
        row("29.97 fps: the last frame", mf, 30000, 1001, 1, 10, 100, 3003000, "keep");
        row("29.97 fps: the end's frame stamped short", mf, 30000, 1001, 1, 10, 100, 3336666, "end");
        row("ffmpeg, 29.97 fps: the end's frame stamped long", LibAV, 30000, 1001, 1, 10, 100, 3336667,
            "end");
        row("ffmpeg, 29.97 fps: the last frame stamped long", LibAV, 30000, 1001, 1, 10, 100, 3003001,
            "keep");
    }
    void video()
    {
        QFETCH(int, rule);
        QFETCH(uint, numerator);
        QFETCH(uint, denominator);
        QFETCH(uint, first);
        QFETCH(uint, last);
        QFETCH(uint, frames);
        QFETCH(double, time);
        QFETCH(QString, cut);
        const Clip clip(numerator, denominator, first, last, frames);
        QCOMPARE(QString(nameOf(clip.range(rule).video(time))), cut);
    }

    // A sound sample belongs to the range by its whole extent; one that straddles the start
    // gives its part after the start.
    void audio_data()
    {
        addClipColumns();
        QTest::addColumn<double>("time");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QString>("cut");
        // The length of the part kept, for a straddling sample.
        QTest::addColumn<qint64>("tail");
        // Ten frames of a 100-frame clip from first.
        const auto row = [](const QByteArray& name, int rule, uint numerator, uint denominator, uint first,
                            double time, qint64 duration, const char* cut, qint64 tail) {
            QTest::newRow(name.constData()) << rule << numerator << denominator << first << first + 10 << 100u
                                            << time << duration << QString(cut) << tail;
        };
        for (const int rule : {int(MediaFoundation), int(LibAV)}) {
            const QByteArray on = rule == LibAV ? "ffmpeg: " : "";
            row(on + "before the start", rule, 25, 1, 10, 3000000, 500000, "drop", 0);
            row(on + "ending at the start", rule, 25, 1, 10, 3500000, 500000, "drop", 0);
            row(on + "straddling the start", rule, 25, 1, 10, 3500000, 1000000, "tail", 500000);
            row(on + "at the start", rule, 25, 1, 10, 4000000, 1000000, "keep", 0);
            row(on + "ending at the end", rule, 25, 1, 10, 7000000, 1000000, "keep", 0);
            row(on + "reaching past the end", rule, 25, 1, 10, 7500000, 1000000, "end", 0);
            row(on + "after the end", rule, 25, 1, 10, 8500000, 1000000, "end", 0);
        }
        // A sample over the whole range: the Media Foundation loop keeps its part after the start,
        // the FFmpeg loop ends the stream.
        row("straddling both ends", MediaFoundation, 25, 1, 10, 3500000, 5000000, "tail", 4500000);
        row("ffmpeg: straddling both ends", LibAV, 25, 1, 10, 3500000, 5000000, "end", 0);
        // At 29.97 fps frame 11 starts at 3670333.33: the Media Foundation loop cuts the part kept
        // down to whole units, the FFmpeg loop starts at the whole unit before.
        row("29.97 fps: straddling the start", MediaFoundation, 30000, 1001, 11, 3500000, 1000000, "tail",
            829666);
        row("ffmpeg, 29.97 fps: straddling the start", LibAV, 30000, 1001, 11, 3500000, 1000000, "tail",
            829667);
    }
    void audio()
    {
        QFETCH(int, rule);
        QFETCH(uint, numerator);
        QFETCH(uint, denominator);
        QFETCH(uint, first);
        QFETCH(uint, last);
        QFETCH(uint, frames);
        QFETCH(double, time);
        QFETCH(qint64, duration);
        QFETCH(QString, cut);
        QFETCH(qint64, tail);
        const Clip clip(numerator, denominator, first, last, frames);
        const ExportRange range = clip.range(rule);
        QCOMPARE(QString(nameOf(range.audio(time, duration))), cut);
        if (cut == "tail")
            QCOMPARE(qint64(range.tail(time, duration)), tail);
    }
};

QTEST_GUILESS_MAIN(TestExportRange)
#include "tst_exportrange.moc"
