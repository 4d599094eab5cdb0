// The stand-in's reader tells the picture's own length apart from the presentation's, which the
// sound sets when it runs longer.
#include "tests/support/ClipFactory.h"

#include "platform/mf/ComPtr.h"
#include "platform/mf/MFApi.h"
#include "platform/mf/MFError.h"
#include "platform/mf/MFGuids.h"
#include "platform/mf/MFReadWrite.h"

#include <QTest>

using namespace Velora;
using Velora::Test::ClipFactory;

namespace {

// The attribute as a number, or -1 when the reader has none.
LONGLONG attribute(IMFSourceReader* reader, DWORD stream, REFGUID key)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    LONGLONG number = -1;
    // Both calls have to succeed. The reset to -1 makes a failed conversion look the same as a
    // missing attribute, whatever the conversion left in number.
    if (FAILED(reader->GetPresentationAttribute(stream, key, &value)) ||
        FAILED(PropVariantToInt64(value, &number)))
        number = -1;
    // Runs on the failure path too, which is valid because PropVariantInit has already made the
    // value empty.
    PropVariantClear(&value);
    return number;
}

} // namespace

class TestMfStreamLength : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theVideoStreamHasItsOwnLength_data()
    {
        QTest::addColumn<QString>("file");
        // 1 where the reader must mark its frame count as an estimate, 0 where it must not.
        QTest::addColumn<LONGLONG>("estimated");
        QTest::newRow("MP4") << "stream-length.mp4" << LONGLONG(0);
        QTest::newRow("Matroska") << "stream-length.mkv" << LONGLONG(1);
    }
    void theVideoStreamHasItsOwnLength()
    {
        QFETCH(QString, file);
        QFETCH(LONGLONG, estimated);
        // Six seconds of picture at 25 frames a second beside 6.06 seconds of sound: the lengths
        // differ by 60 ms, one and a half frames.
        const QString path = ClipFactory::make(file, ClipFactory::numberedVideo("64x48", "25", 6)
                                                         << ClipFactory::tone(48000, 6.06) << "-c:v"
                                                         << "libx264"
                                                         << "-c:a"
                                                         << "aac");
        QVERIFY(!path.isEmpty());
        ComPtr<IMFSourceReader> reader;
        QCOMPARE(MFCreateSourceReaderFromURL(path.toStdWString().c_str(), nullptr, &reader), S_OK);
        const LONGLONG presentation = attribute(reader, MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION);
        // Lengths are in units of 100 ns, so the sound's 6.06 s is 60600000 and the picture's 6 s
        // is 60000000. The bound lies midway: the picture's length reported here would fail.
        QVERIFY2(presentation >= 60300000, qPrintable(QString::number(presentation)));
        const DWORD video = MF_SOURCE_READER_FIRST_VIDEO_STREAM;
        const LONGLONG picture = attribute(reader, video, VL_SD_STREAM_DURATION);
        // The slack is 20 ms either way, half a frame. The sound's length is 600000 away from the
        // target and cannot pass.
        QVERIFY2(qAbs(picture - 60000000) <= 200000, qPrintable(QString::number(picture)));
        QCOMPARE(attribute(reader, video, VL_SD_FRAME_COUNT), LONGLONG(150));
        QCOMPARE(attribute(reader, video, VL_SD_FRAME_COUNT_ESTIMATED), estimated);
        // A count is the picture's only.
        QCOMPARE(attribute(reader, MF_SOURCE_READER_FIRST_AUDIO_STREAM, VL_SD_FRAME_COUNT), LONGLONG(-1));
        QVERIFY(attribute(reader, MF_SOURCE_READER_FIRST_AUDIO_STREAM, VL_SD_STREAM_DURATION) >= 60300000);
        // The clip has one video and one audio stream, so index 9 names neither and the helper has
        // to answer -1.
        QCOMPARE(attribute(reader, 9, VL_SD_FRAME_COUNT), LONGLONG(-1));
    }
};

QTEST_GUILESS_MAIN(TestMfStreamLength)
#include "tst_mfstreamlength.moc"
