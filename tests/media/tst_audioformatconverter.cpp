/*
 * Feeds small PCM buffers, written out by hand or computed as a sine, to AudioFormatConverter and
 * compares the bytes that come back. Layout and sample type are checked exactly at an unchanged
 * rate. Resampling is checked by measurement instead: length, pitch and the joins between packets.
 * The helpers build formats and samples in little-endian order, so the expected bytes are the same
 * on any host.
 */
#include "media/AudioFormatConverter.h"
#include "tests/support/ToneMeter.h"

#include <QTest>
#include <QtEndian>

#include <cmath>

using namespace Velora;
using namespace Velora::Test;

namespace {

// The codec name is set because QAudioFormat does not count as valid without one.
QAudioFormat pcm(int rate, int channels, int size, QAudioFormat::SampleType type,
                 QAudioFormat::Endian order = QAudioFormat::LittleEndian)
{
    QAudioFormat format;
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleSize(size);
    format.setSampleType(type);
    format.setByteOrder(order);
    return format;
}

// Values outside the 16-bit range would wrap in the cast, so callers keep within -32768 to 32767.
QByteArray s16(std::initializer_list<int> samples)
{
    QByteArray bytes;
    for (int s : samples) {
        char raw[2];
        qToLittleEndian(qint16(s), raw);
        bytes.append(raw, 2);
    }
    return bytes;
}

// A sine of the frequency at the rate, 16-bit stereo, from sample first on.
QByteArray sine(double frequency, int rate, int first, int count)
{
    QByteArray bytes;
    for (int i = first; i < first + count; ++i) {
        // The phase follows from the absolute index i, so a packet that starts at first = 1024
        // carries on exactly where the one for 0 to 1023 ended. The peak of 16000 is about 0.49 of
        // full scale.
        const int s = int(std::lround(16000.0 * std::sin(2.0 * M_PI * frequency * i / rate)));
        bytes += s16({s, s});
    }
    return bytes;
}

} // namespace

class TestAudioFormatConverter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void convertsLayoutAndSamples_data()
    {
        QTest::addColumn<QAudioFormat>("to");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        const QAudioFormat::SampleType sint = QAudioFormat::SignedInt;
        // Stereo 16-bit input: (1000, -1000), (16384, 0).
        const QByteArray stereo = s16({1000, -1000, 16384, 0});
        QTest::newRow("same format") << pcm(48000, 2, 16, sint) << stereo << stereo;
        // The two channels are averaged, not added: (1000 - 1000) / 2 = 0 and (16384 + 0) / 2 =
        // 8192.
        QTest::newRow("to mono: mixed") << pcm(48000, 1, 16, sint) << stereo << s16({0, 8192});
        QTest::newRow("to 4 channels: new ones silent")
            << pcm(48000, 4, 16, sint) << stereo << s16({1000, -1000, 0, 0, 16384, 0, 0, 0});
        QByteArray unsigned8;
        // Unsigned samples have silence at 128, and one 8-bit step is 256 steps of 16 bits. 1000 /
        // 256 = 3.9 is expected as 4, so the converter has to round; cutting off would give 3.
        for (int v : {128 + 4, 128 - 4, 128 + 64, 128})
            unsigned8.append(char(v));
        QTest::newRow("to unsigned 8-bit")
            << pcm(48000, 2, 8, QAudioFormat::UnSignedInt) << stereo << unsigned8;
        QByteArray floats;
        // Full scale is 32768, so 16384 becomes exactly 0.5.
        for (float v : {1000 / 32768.0f, -1000 / 32768.0f, 0.5f, 0.0f}) {
            char raw[4];
            qToLittleEndian(v, raw);
            floats.append(raw, 4);
        }
        QTest::newRow("to float") << pcm(48000, 2, 32, QAudioFormat::Float) << stereo << floats;
        QByteArray big;
        for (int v : {1000, -1000, 16384, 0}) {
            char raw[2];
            qToBigEndian(qint16(v), raw);
            big.append(raw, 2);
        }
        QTest::newRow("to big-endian") << pcm(48000, 2, 16, sint, QAudioFormat::BigEndian) << stereo << big;
    }
    void convertsLayoutAndSamples()
    {
        QFETCH(QAudioFormat, to);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        AudioFormatConverter converter(pcm(48000, 2, 16, QAudioFormat::SignedInt), to);
        QVERIFY(converter.isValid());
        QCOMPARE(converter.convert(input), expected);
    }

    void monoIsCopiedToEveryChannel()
    {
        AudioFormatConverter converter(pcm(48000, 1, 16, QAudioFormat::SignedInt),
                                       pcm(48000, 2, 16, QAudioFormat::SignedInt));
        QCOMPARE(converter.convert(s16({7, -300})), s16({7, 7, -300, -300}));
    }

    // Packet after packet, a 1 kHz tone at 48 kHz resampled for a 44.1 kHz device keeps its
    // pitch and length, and the packets join without a click.
    void resamplingKeepsPitchAndLength()
    {
        // One converter takes all packets, because resampling has to carry its position and
        // neighbouring samples from one packet to the next. A new one for each packet could lose
        // or repeat sound at the joins.
        AudioFormatConverter converter(pcm(48000, 2, 16, QAudioFormat::SignedInt),
                                       pcm(44100, 2, 16, QAudioFormat::SignedInt));
        QByteArray output;
        const int packet = 1024, packets = 94;
        for (int p = 0; p < packets; ++p)
            output += converter.convert(sine(1000.0, 48000, p * packet, packet));
        const int inFrames = packet * packets;
        // A stereo frame is 4 bytes. The 94 * 1024 = 96256 frames that go in should come out as
        // 88435.2, give or take two.
        QVERIFY(std::abs(output.size() / 4 - inFrames * 44100.0 / 48000.0) <= 2.0);
        const ToneMeter meter(output, 44100, 2);
        // The tone itself measures 16000 / 32768 = 0.488, so little of it may be lost.
        QVERIFY2(meter.amplitudeAt(1000.0) > 0.45, qPrintable(QString::number(meter.amplitudeAt(1000.0))));
        QVERIFY(meter.amplitudeAt(1088.0) < 0.05); // the pitch 48/44.1 too high, as unconverted
        // The largest jump between neighbouring samples of the left channel. The tone alone
        // reaches about 2280, so the limit of 2300 leaves room for rounding but not for a click.
        int largestStep = 0;
        for (int i = 1; i < output.size() / 4; ++i) {
            const int a = qFromLittleEndian<qint16>(output.constData() + (i - 1) * 4);
            const int b = qFromLittleEndian<qint16>(output.constData() + i * 4);
            largestStep = std::max(largestStep, std::abs(b - a));
        }
        // 16000 x 2 pi x 1000 / 44100 is the steepest step of the tone itself.
        QVERIFY2(largestStep <= 2300, qPrintable(QString::number(largestStep)));
    }

    // Both the sample size and the sample type can rule a format out: signed 24-bit is refused,
    // and so is 16-bit of unknown type.
    void unknownSampleTypeIsNotConvertible()
    {
        QVERIFY(!AudioFormatConverter::isConvertible(pcm(48000, 2, 24, QAudioFormat::SignedInt)));
        QVERIFY(!AudioFormatConverter::isConvertible(pcm(48000, 2, 16, QAudioFormat::Unknown)));
        QVERIFY(AudioFormatConverter::isConvertible(pcm(22050, 1, 8, QAudioFormat::UnSignedInt)));
    }
};

QTEST_APPLESS_MAIN(TestAudioFormatConverter)
#include "tst_audioformatconverter.moc"
