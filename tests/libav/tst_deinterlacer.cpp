// Interlaced pictures made progressive before the grade: a bar that moves between the fields
// combs the woven frames and stands straight in the deinterlaced ones, one picture for each, at
// the source's times; pictures the decoder marks progressive pass as they are.
#include "libav/Deinterlacer.h"
#include "libav/LocalMediaInput.h"
#include "libav/StreamDecoder.h"
#include "tests/support/ClipFactory.h"

#include <QTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <cstdlib>
#include <memory>
#include <vector>

using namespace Velora;
using namespace Velora::Test;

namespace {

// Lets unique_ptr own a frame. av_frame_free drops the frame's buffer references as well and
// clears the pointer it is given, here just the parameter's copy.
struct FrameFree
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Picture = std::unique_ptr<AVFrame, FrameFree>;

// A white bar 8 pixels wide crossing a black picture 4 pixels a field, at 50 fields a second.
QString movingBar(const QString& name, const QString& weave, const QStringList& codec)
{
    // One second at 50 frames a second gives 50 pictures. The left edge is at N*4 modulo 56:
    // picture 13 has the bar on columns 52 to 59, picture 14 starts at 0 again, so it never leaves
    // the 64 columns. The backslashes keep the commas inside the expression; bare ones would end
    // the filter. A weave, appended as further filters, joins two pictures into one.
    const QString source =
        "color=black:s=64x48:r=50:d=1,"
        "geq=lum='if(between(X\\,mod(N*4\\,56)\\,mod(N*4\\,56)+7)\\,235\\,16)':cb=128:cr=128" +
        weave;
    return ClipFactory::make(name, QStringList{"-f", "lavfi", "-i", source} + codec);
}

// Every picture of the file's video stream, as its decoder gives it, and the stream's field order.
std::vector<Picture> decoded(const QString& path, Deinterlacer::FieldOrder* order)
{
    // When the file cannot be opened the list comes back empty and order keeps the caller's value,
    // so the callers' checks on the count catch it.
    std::vector<Picture> pictures;
    AVFormatContext* format = nullptr;
    if (LocalMediaInput::open(path, &format) < 0)
        return pictures;
    avformat_find_stream_info(format, nullptr);
    const int index = LocalMediaInput::firstStream(format, AVMEDIA_TYPE_VIDEO);
    AVCodecContext* decoder = StreamDecoder::open(format->streams[index], 1, "", "", "");
    *order = Deinterlacer::fieldOrderOf(format->streams[index]);
    AVPacket* packet = av_packet_alloc();
    // A decoder that failed to open ends the loop before it starts, again with an empty list.
    for (bool ended = false; decoder && !ended;) {
        ended = av_read_frame(format, packet) < 0;
        if (!ended && packet->stream_index != index) {
            // A packet holds a reference to its data, which must be dropped before the next read
            // fills it again.
            av_packet_unref(packet);
            continue;
        }
        // At the end of the file a null packet tells the decoder to hand out the pictures it still
        // holds back for reordering; without it the last ones would be missing from the count.
        avcodec_send_packet(decoder, ended ? nullptr : packet);
        av_packet_unref(packet);
        // Moving a picture into the list leaves the pointer empty, so each round allocates a new
        // frame. The last one, which receives nothing, is freed by its owner.
        for (Picture picture(av_frame_alloc()); avcodec_receive_frame(decoder, picture.get()) == 0;
             picture.reset(av_frame_alloc()))
            pictures.push_back(std::move(picture));
    }
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    LocalMediaInput::close(&format);
    return pictures;
}

// The pictures through a deinterlacer of the order, pushed one by one and then ended.
std::vector<Picture> deinterlaced(const std::vector<Picture>& pictures, Deinterlacer::FieldOrder order)
{
    Deinterlacer deinterlacer(order);
    std::vector<Picture> out;
    // Takes out all that is ready. A deinterlacer may hold a picture back until it has seen the
    // next, so one push can yield nothing.
    const auto pull = [&] {
        for (Picture picture(av_frame_alloc()); deinterlacer.pull(picture.get()) == 0;
             picture.reset(av_frame_alloc()))
            out.push_back(std::move(picture));
    };
    for (const Picture& picture : pictures) {
        // The clone is a second reference to the same pixels. The original frame stays whole for
        // the comparison, whatever push does with the one it gets.
        Picture copy(av_frame_clone(picture.get()));
        if (deinterlacer.push(copy.get()) < 0)
            return {};
        pull();
    }
    // A null picture marks the end and releases what is still held, so pull runs once more after
    // it.
    deinterlacer.push(nullptr);
    pull();
    return out;
}

// Luma pixels that differ from the pixel below by more than a quarter of the range: the combs
// of woven fields that show different moments.
int combs(const AVFrame* picture)
{
    int count = 0;
    // Stops one row early, since each row is compared with the one below it. Rows are linesize
    // bytes apart, which can be more than the width.
    for (int y = 0; y + 1 < picture->height; ++y) {
        const uint8_t* row = picture->data[0] + y * picture->linesize[0];
        for (int x = 0; x < picture->width; ++x)
            count += std::abs(int(row[x]) - int(row[x + picture->linesize[0]])) > 55 ? 1 : 0;
    }
    return count;
}

} // namespace

// Each test makes its own clip, decodes it and feeds the pictures to a fresh deinterlacer; no
// state is shared between tests.
class TestDeinterlacer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void wovenFieldsBecomeWholePictures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("weave");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<int>("order");
        // Filter, encoder flags and expected order must agree: the filter weaves the fields, the
        // flags make the encoder code them as interlaced, and the last column is what the stream
        // should report. The two rows cover both orders with different codecs.
        QTest::newRow("H.264, top field first")
            << "bar-tff.mp4"
            << ",tinterlace=interleave_top,fieldorder=tff"
            << QStringList{"-c:v", "libx264", "-crf", "4", "-flags", "+ildct+ilme", "-x264opts", "tff=1"}
            << int(Deinterlacer::TopFieldFirst);
        QTest::newRow("MPEG-2, bottom field first")
            << "bar-bff.mpg"
            << ",tinterlace=interleave_bottom,fieldorder=bff"
            << QStringList{"-c:v", "mpeg2video", "-q:v", "1", "-flags", "+ildct+ilme", "-top", "0"}
            << int(Deinterlacer::BottomFieldFirst);
    }
    void wovenFieldsBecomeWholePictures()
    {
        QFETCH(QString, file);
        QFETCH(QString, weave);
        QFETCH(QStringList, codec);
        QFETCH(int, order);
        const QString path = movingBar(file, weave, codec);
        QVERIFY(!path.isEmpty());
        // Starts with a value that neither row expects, so an order that was never written fails
        // the comparison.
        Deinterlacer::FieldOrder streamOrder = Deinterlacer::Progressive;
        const std::vector<Picture> woven = decoded(path, &streamOrder);
        // 50 moments woven in pairs make 25 pictures.
        QCOMPARE(int(woven.size()), 25);
        QCOMPARE(int(streamOrder), order);
        const std::vector<Picture> whole = deinterlaced(woven, streamOrder);
        // One picture for each woven one, not one for each field, which would give 50.
        QCOMPARE(whole.size(), woven.size());
        int before = 0;
        int after = 0;
        for (size_t i = 0; i < woven.size(); ++i) {
            // The encoder is lossy and the pixels change, so the timestamp shows that picture i
            // still belongs to moment i.
            QCOMPARE(whole[i]->best_effort_timestamp, woven[i]->best_effort_timestamp);
            QCOMPARE(QSize(whole[i]->width, whole[i]->height), QSize(64, 48));
            QVERIFY(!whole[i]->interlaced_frame);
            before += combs(woven[i].get());
            after += combs(whole[i].get());
        }
        qInfo("combed pixels: %d woven, %d deinterlaced", before, after);
        // Between two fields the bar moves 4 pixels, which leaves 4 differing pixels at each of
        // its edges, 8 for a pair of rows and 8 * 47 = 376 for a picture. Asking for 200 leaves
        // room for coding losses and proves that the input was combed at all.
        QVERIFY2(before > 25 * 200, qPrintable(QString::number(before)));
        // At most a twentieth of the combs may be left. Comparing with the input keeps the limit
        // right if the clip changes.
        QVERIFY2(after * 20 < before, qPrintable(QString::number(after)));
    }

    // A deinterlacer for interlaced footage leaves the pictures its decoder marks progressive
    // alone, byte for byte; one for progressive footage only passes them on.
    void progressivePicturesPassAsTheyAre_data()
    {
        QTest::addColumn<int>("order");
        QTest::newRow("deinterlacing") << int(Deinterlacer::TopFieldFirst);
        QTest::newRow("passing on") << int(Deinterlacer::Progressive);
    }
    void progressivePicturesPassAsTheyAre()
    {
        QFETCH(int, order);
        // Without a weave the 50 source pictures stay whole and the encoder gets no interlacing
        // flags.
        const QString path = movingBar("bar-progressive.mp4", QString(), {"-c:v", "libx264", "-crf", "4"});
        QVERIFY(!path.isEmpty());
        // Starts as interlaced, so the check below can pass only if the stream's order was really
        // read.
        Deinterlacer::FieldOrder streamOrder = Deinterlacer::TopFieldFirst;
        const std::vector<Picture> pictures = decoded(path, &streamOrder);
        QCOMPARE(int(streamOrder), int(Deinterlacer::Progressive));
        QCOMPARE(int(pictures.size()), 50);
        const std::vector<Picture> out = deinterlaced(pictures, Deinterlacer::FieldOrder(order));
        QCOMPARE(out.size(), pictures.size());
        for (size_t i = 0; i < out.size(); ++i) {
            QCOMPARE(out[i]->best_effort_timestamp, pictures[i]->best_effort_timestamp);
            // Compares the 64 visible luma bytes row by row, because the two frames may pad their
            // rows differently.
            for (int y = 0; y < 48; ++y)
                QVERIFY(std::equal(out[i]->data[0] + y * out[i]->linesize[0],
                                   out[i]->data[0] + y * out[i]->linesize[0] + 64,
                                   pictures[i]->data[0] + y * pictures[i]->linesize[0]));
        }
    }

    // After a seek the deinterlacer starts anew: the next picture pushed comes out, at its time.
    void aResetForgetsThePicturesBefore()
    {
        const QString path =
            movingBar("bar-tff.mp4", ",tinterlace=interleave_top,fieldorder=tff",
                      {"-c:v", "libx264", "-crf", "4", "-flags", "+ildct+ilme", "-x264opts", "tff=1"});
        QVERIFY(!path.isEmpty());
        Deinterlacer::FieldOrder order = Deinterlacer::Progressive;
        const std::vector<Picture> woven = decoded(path, &order);
        // The test uses pictures up to index 11.
        QVERIFY(woven.size() > 12);
        Deinterlacer deinterlacer(order);
        Picture out(av_frame_alloc());
        // Three pictures go in and none is pulled, so the reset has something to forget.
        for (int i = 0; i < 3; ++i) {
            Picture copy(av_frame_clone(woven[size_t(i)].get()));
            QCOMPARE(deinterlacer.push(copy.get()), 0);
        }
        deinterlacer.reset();
        for (size_t i = 10; i < 12; ++i) {
            Picture copy(av_frame_clone(woven[i].get()));
            QCOMPARE(deinterlacer.push(copy.get()), 0);
        }
        // With the end marked, both pictures pushed after the reset must come out. A first time
        // from pictures 0 to 2 would mean that an old one survived.
        deinterlacer.push(nullptr);
        QCOMPARE(deinterlacer.pull(out.get()), 0);
        QCOMPARE(out->best_effort_timestamp, woven[10]->best_effort_timestamp);
        // Drops the picture's references before the same frame is filled again, which would
        // otherwise leak them.
        av_frame_unref(out.get());
        QCOMPARE(deinterlacer.pull(out.get()), 0);
        QCOMPARE(out->best_effort_timestamp, woven[11]->best_effort_timestamp);
        av_frame_unref(out.get());
        // Exactly two pictures, then the end: nothing from before the reset follows late.
        QCOMPARE(deinterlacer.pull(out.get()), AVERROR_EOF);
    }
};

// A core application without a window system is enough, so this test also runs where there is no
// display.
QTEST_GUILESS_MAIN(TestDeinterlacer)
#include "tst_deinterlacer.moc"
