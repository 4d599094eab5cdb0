// The export's grade (the colour baked into a table where that is within a code, the passes
// fused into one) against the exact chain, byte for byte, at the ends of every control.
#include "film/FilmStock.h"
#include "tests/gpu/GlHarness.h"
#include "tests/support/MovieProbe.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QTest>

#include <cstdlib>
#include <functional>

Q_DECLARE_METATYPE(Velora::ClipSettings)

using namespace Velora;
using namespace Velora::Test;

namespace {

constexpr int Width = 320;
constexpr int Height = 180;
const char Photograph[] = "/usr/share/backgrounds/mate/nature/TwoWings.jpg";

struct Difference
{
    int largest = 0;
    int at = -1;
};

Difference compare(const QByteArray& a, const QByteArray& b)
{
    Difference d;
    for (int i = 0; i < a.size() && i < b.size(); ++i) {
        const int difference = std::abs(int(uchar(a[i])) - int(uchar(b[i])));
        if (difference > d.largest) {
            d.largest = difference;
            d.at = i;
        }
    }
    if (a.size() != b.size())
        d.largest = 255;
    return d;
}

ClipSettings look(const std::function<void(ClipSettings&)>& change)
{
    ClipSettings s;
    s.setStockLUTAmount(100);
    s.setStockCurveAmount(100);
    s.setGrainAmount(0);
    change(s);
    return s;
}

// The export bench's full look.
ClipSettings fullLook()
{
    return look([](ClipSettings& s) {
        s.setGrainAmount(100);
        s.setExposure(0.3f);
        s.setKelvin(4800.0f);
        s.setLow({0.2, 3.5});
        s.setMid({0.1, 1.0});
        s.setHigh({0.15, 5.0});
        s.setSaturation(1.2f);
        s.setHistogramSliderData({0.05f, 0.5f, 0.95f});
    });
}

} // namespace

class TestBakedGrade : public QObject
{
    Q_OBJECT

    // The frames graded the export's way or the exact way, one after the other by one pipeline:
    // a movie's packed YUY2, or (toBytes) a sequence's RGBA bytes. The grain moves by the same
    // draws of rand() in both. The frames are width pixels wide; each read-back goes into a
    // buffer with room to spare, which must stay as it was. Empty when one of them fails.
    QList<QByteArray> graded(bool exportPath, bool toBytes, const ClipSettings& s,
                             const QList<QByteArray>& frames, int* bakedStages = nullptr, int width = Width)
    {
        m_gl.setPath(!exportPath ? (toBytes ? GlHarness::ExactChainToBytes : GlHarness::ExactChain)
                                 : (toBytes ? GlHarness::ExportPathToBytes : GlHarness::ExportPath));
        srand(77);
        if (!m_gl.setUp(s, width, Height))
            return {};
        FramePipeline& p = *m_gl.pipeline();
        const int bytes = width * Height * (toBytes ? 4 : 2);
        const QByteArray spare(64, char(0xEE));
        QList<QByteArray> outputs;
        for (const QByteArray& frame : frames) {
            QByteArray out;
            // Each frame's second drawing: a colour is baked when it is drawn a second time.
            for (int draw = 0; draw < 2; ++draw) {
                m_gl.uploadYUY2(frame);
                if (p.runs(FramePipeline::ToRGBPass))
                    p.toRGB();
                p.grade();
                if (p.runs(FramePipeline::ToYUY2Pass))
                    p.toYUY2();
                out = QByteArray(bytes, '\0') + spare;
                if (toBytes)
                    p.readRGBA(reinterpret_cast<uint8_t*>(out.data()));
                else
                    p.readYUY2(reinterpret_cast<uint8_t*>(out.data()));
            }
            if (out.mid(bytes) != spare)
                return {};
            outputs << out.left(bytes);
        }
        // The stages the tables hold, or -1 when the stages themselves graded.
        if (bakedStages) {
            const ColourBake& bake = p.processor()->colourBake();
            *bakedStages = bake.isUsable() ? bake.stages() : -1;
        }
        return outputs;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_gl.isValid());
        QVERIFY(TestEnvironment::writeDataRoot());
        QVERIFY2(QFile::exists(Photograph), "run scripts/install-deps.sh");
        m_photograph = MovieProbe::run("ffmpeg", {"-v", "error", "-i", Photograph, "-vf",
                                                  QString("scale=%1:%2,noise=alls=6").arg(Width).arg(Height),
                                                  "-pix_fmt", "yuyv422", "-f", "rawvideo", "-"});
        QCOMPARE(m_photograph.size(), Width * Height * 2);
        m_random = GlHarness::randomYUY2Frame(Width, Height, 5, 0, 255);
    }

    void matchesTheExactChain_data()
    {
        QTest::addColumn<ClipSettings>("settings");
        // The stages the baked tables must hold at least, for the looks the benches time and the
        // default one; -1 where the stages may grade instead.
        QTest::addColumn<int>("mustBake");
        const auto row = [](const char* name, const std::function<void(ClipSettings&)>& change,
                            int mustBake = -1) { QTest::newRow(name) << look(change) << mustBake; };
        const int lutAlone = ColourBake::StockStage | ColourBake::ExposureStage;
        row(
            "neutral", [](ClipSettings& s) { s.setStockLUTAmount(0); }, ColourBake::ExposureStage);
        for (const FilmStock& stock : FilmStockTable) {
            const QByteArray name = QByteArray("stock ") + stock.code;
            QTest::newRow(name.constData()) << look([&](ClipSettings& s) { s.setStockName(stock.code); })
                                            << (stock.blackAndWhite ? -1 : lutAlone);
        }
        row("stock at 40, curve 0", [](ClipSettings& s) {
            s.setStockLUTAmount(40);
            s.setStockCurveAmount(0);
        });
        row("exposure -1.5, 1700 K", [](ClipSettings& s) {
            s.setExposure(-1.5f);
            s.setKelvin(1700.0f);
        });
        row("exposure 1.5, 12000 K", [](ClipSettings& s) {
            s.setExposure(1.5f);
            s.setKelvin(12000.0f);
        });
        // With grain, the table before it ends where the exposure clips: through the whole stock,
        // or the exposure alone where the stock is partial.
        row("exposure 1.5, 12000 K, grain", [](ClipSettings& s) {
            s.setExposure(1.5f);
            s.setKelvin(12000.0f);
            s.setGrainAmount(100);
        });
        row("exposure -1.5, 1700 K, grain, stock at 40", [](ClipSettings& s) {
            s.setExposure(-1.5f);
            s.setKelvin(1700.0f);
            s.setGrainAmount(100);
            s.setStockLUTAmount(40);
        });
        row("lift, gamma, gain low", [](ClipSettings& s) {
            s.setLift(0.5f);
            s.setGamma(0.5f);
            s.setGain(0.5f);
        });
        row("lift, gamma, gain high", [](ClipSettings& s) {
            s.setLift(1.5f);
            s.setGamma(1.5f);
            s.setGain(1.5f);
        });
        row("wheels at the rim", [](ClipSettings& s) {
            s.setLow({1.05, 3.1415927});
            s.setMid({1.05, -1.5});
            s.setHigh({1.05, 0.7});
        });
        row("saturation 0", [](ClipSettings& s) { s.setSaturation(0.0f); });
        row("saturation 2", [](ClipSettings& s) { s.setSaturation(2.0f); });
        row("levels, narrow", [](ClipSettings& s) { s.setHistogramSliderData({0.3f, 0.5f, 0.6f}); });
        row("levels, strong gamma", [](ClipSettings& s) { s.setHistogramSliderData({0.05f, 0.1f, 0.95f}); });
        row("levels, weak gamma", [](ClipSettings& s) { s.setHistogramSliderData({0.0f, 0.9f, 1.0f}); });
        row(
            "grain 200", [](ClipSettings& s) { s.setGrainAmount(200); }, ColourBake::BeforeGrainStage);
        QTest::newRow("the default look") << ClipSettings() << int(ColourBake::BeforeGrainStage);
        QTest::newRow("full look") << fullLook() << int(ColourBake::BeforeGrainStage);
        row("everything at once, black and white", [](ClipSettings& s) {
            s.setStockName("KodakTriX");
            s.setGrainAmount(200);
            s.setExposure(1.5f);
            s.setGamma(0.5f);
            s.setHigh({1.05, 2.0});
            s.setSaturation(2.0f);
            s.setHistogramSliderData({0.2f, 0.3f, 0.8f});
        });
    }
    void matchesTheExactChain()
    {
        QFETCH(ClipSettings, settings);
        QFETCH(int, mustBake);
        const QList<QByteArray> frames{m_photograph, m_random};
        const QList<QByteArray> exact = graded(false, false, settings, frames);
        QCOMPARE(exact.size(), frames.size());
        int baked = -1;
        const QList<QByteArray> movie = graded(true, false, settings, frames, &baked);
        QVERIFY(m_gl.pipeline()->fusesPasses());
        QCOMPARE(movie.size(), frames.size());
        const QList<QByteArray> sequence = graded(true, true, settings, frames);
        QVERIFY(m_gl.pipeline()->fusesPasses());
        QCOMPARE(sequence.size(), frames.size());
        const QList<QByteArray> exactSequence = graded(false, true, settings, frames);
        QCOMPARE(exactSequence.size(), frames.size());
        for (int f = 0; f < frames.size(); ++f) {
            const char* picture = f == 0 ? "photograph" : "random YUY2";
            const Difference m = compare(movie[f], exact[f]);
            const Difference t = compare(sequence[f], exactSequence[f]);
            qInfo("%s, %s: baked stages %d, largest difference %d (movie byte %d), %d (sequence byte %d)",
                  QTest::currentDataTag(), picture, baked, m.largest, m.at, t.largest, t.at);
            QVERIFY2(m.largest <= 1, picture);
            QVERIFY2(t.largest <= 1, picture);
        }
        if (mustBake >= 0) {
            QVERIFY2(baked >= 0, "the look fell back to the exact stages");
            QCOMPARE(baked & mustBake, mustBake);
        }
    }

    // Fused, each fragment writes the pixels of several source texels: where a row ends inside
    // them (a width that is no multiple of eight, or four for a sequence), the last pixels are
    // those of the exact chain and nothing is written past the frame.
    void rowsEndingInsideAFragment_data()
    {
        QTest::addColumn<ClipSettings>("settings");
        QTest::addColumn<int>("width");
        for (const int width : {322, 324, 326}) {
            const QByteArray tag = QByteArray::number(width) + " wide";
            QTest::newRow(("stock LUT only, " + tag).constData()) << look([](ClipSettings&) {}) << width;
            QTest::newRow(("full look, " + tag).constData()) << fullLook() << width;
        }
    }
    void rowsEndingInsideAFragment()
    {
        QFETCH(ClipSettings, settings);
        QFETCH(int, width);
        const QByteArray frame = GlHarness::randomYUY2Frame(width, Height, 11, 0, 255);
        for (const bool toBytes : {false, true}) {
            const QList<QByteArray> exact = graded(false, toBytes, settings, {frame}, nullptr, width);
            QCOMPARE(exact.size(), 1);
            const QList<QByteArray> fused = graded(true, toBytes, settings, {frame}, nullptr, width);
            QVERIFY(m_gl.pipeline()->fusesPasses());
            QVERIFY2(fused.size() == 1, "the read-back wrote past the frame");
            const Difference d = compare(fused[0], exact[0]);
            qInfo("%s, %s: largest difference %d (byte %d)", QTest::currentDataTag(),
                  toBytes ? "sequence" : "movie", d.largest, d.at);
            QVERIFY(d.largest <= 1);
        }
    }

    // A window grades straight from the packed frame, sampled where its quad places it, as the
    // RGB picture would be: scaled down, at 1:1 and scaled up.
    void windowMatchesTheExactChain_data()
    {
        QTest::addColumn<ClipSettings>("settings");
        QTest::addColumn<QSize>("viewport");
        const ClipSettings full = fullLook();
        const ClipSettings lut = look([](ClipSettings&) {});
        for (const QSize& size : {QSize(203, 114), QSize(Width, Height), QSize(517, 291)}) {
            const QByteArray tag = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
            QTest::newRow(("full look, " + tag).constData()) << full << size;
            QTest::newRow(("stock LUT only, " + tag).constData()) << lut << size;
        }
    }
    void windowMatchesTheExactChain()
    {
        QFETCH(ClipSettings, settings);
        QFETCH(QSize, viewport);
        QImage pictures[2];
        for (int exact = 0; exact < 2; ++exact) {
            QOpenGLFramebufferObject target(viewport);
            FramePipeline pipeline;
            uint32_t bins[3][ShaderProcessor::HistogramBins] = {};
            uint32_t* histogram[3] = {bins[0], bins[1], bins[2]};
            srand(77);
            std::unique_ptr<ShaderProcessor> processor =
                FramePipeline::createProcessor(QOpenGLContext::currentContext(), settings, Width, Height, 1,
                                               Width, Height, Stretch, histogram);
            QVERIFY(processor);
            processor->setBakesColour(!exact);
            pipeline.setProcessor(std::move(processor), Width, Height, 1, Width, Height);
            pipeline.choosePlan(FramePlan::WindowOutput, !exact, target.handle());
            QVERIFY(pipeline.createTextures() && pipeline.createPixelBuffers(Width * Height * 2) &&
                    pipeline.createFramebuffers());
            pipeline.fillPixelBuffer(reinterpret_cast<const uint8_t*>(m_photograph.constData()),
                                     size_t(m_photograph.size()), Width * 2);
            pipeline.uploadFromPixelBuffer();
            // A colour is baked when it is drawn a second time.
            for (int draw = 0; draw < 2; ++draw) {
                if (pipeline.prepareWindowFrame())
                    pipeline.toRGB();
                target.bind();
                pipeline.gradeToBound(QRect(QPoint(0, 0), viewport));
            }
            pictures[exact] = target.toImage(false);
            target.release();
        }
        const QByteArray fused(reinterpret_cast<const char*>(pictures[0].constBits()),
                               int(pictures[0].sizeInBytes()));
        const QByteArray exact(reinterpret_cast<const char*>(pictures[1].constBits()),
                               int(pictures[1].sizeInBytes()));
        const Difference d = compare(fused, exact);
        qInfo("%s: largest difference %d (byte %d)", QTest::currentDataTag(), d.largest, d.at);
        QVERIFY(d.largest <= 1);
    }

    // A table that holds the exposure is baked again when only the exposure changes, and the
    // frames then take the new exposure: the table before the grain, and without grain the one
    // table.
    void anExposureChangeBakesAgain_data()
    {
        QTest::addColumn<ClipSettings>("settings");
        QTest::newRow("with grain") << ClipSettings();
        QTest::newRow("without grain") << look([](ClipSettings&) {});
    }
    void anExposureChangeBakesAgain()
    {
        QFETCH(ClipSettings, settings);
        QByteArray frames[2];
        for (const bool exportPath : {true, false}) {
            m_gl.setPath(exportPath ? GlHarness::ExportPath : GlHarness::ExactChain);
            srand(77);
            QVERIFY(m_gl.setUp(settings, Width, Height));
            ShaderProcessor& processor = *m_gl.processor();
            for (int draw = 0; draw < 2; ++draw)
                m_gl.processFrame(m_photograph);
            const int stages = processor.colourBake().stages();
            processor.setExposureAndTemperature(0.4f, 5600.0f);
            for (int draw = 0; draw < 2; ++draw)
                frames[exportPath ? 0 : 1] = m_gl.processFrame(m_photograph);
            if (exportPath) {
                QVERIFY(stages & (ColourBake::ExposureStage | ColourBake::BeforeGrainStage));
                QCOMPARE(processor.colourBake().count(), 2);
            }
        }
        const Difference d = compare(frames[0], frames[1]);
        qInfo("%s: largest difference %d (byte %d)", QTest::currentDataTag(), d.largest, d.at);
        QVERIFY(d.largest <= 1);
    }

    // The table is made again only when the colour changes, and only once that colour is drawn a
    // second time: not for a new frame, nor for the grain moving over it, nor while a drag
    // changes the colour at every frame.
    void bakesOnlyWhenTheColourChanges()
    {
        m_gl.setPath(GlHarness::ExportPath);
        ClipSettings s = look([](ClipSettings& s) { s.setGrainAmount(100); });
        QVERIFY(m_gl.setUp(s, Width, Height));
        ShaderProcessor& processor = *m_gl.processor();
        processor.setGrainAnimated(true);
        for (int frame = 0; frame < 5; ++frame)
            m_gl.processFrame(m_photograph);
        QCOMPARE(processor.colourBake().count(), 1);
        for (int step = 0; step < 5; ++step) {
            processor.setSaturation(1.1f + 0.1f * float(step));
            m_gl.processFrame(m_photograph);
        }
        QCOMPARE(processor.colourBake().count(), 1);
        m_gl.processFrame(m_photograph);
        QCOMPARE(processor.colourBake().count(), 2);
        processor.setGrainAmount(50);
        m_gl.processFrame(m_photograph);
        m_gl.processFrame(m_photograph);
        QCOMPARE(processor.colourBake().count(), 2);
        processor.setBypass(true);
        m_gl.processFrame(m_photograph);
        processor.setBypass(false);
        m_gl.processFrame(m_photograph);
        m_gl.processFrame(m_photograph);
        QCOMPARE(processor.colourBake().count(), 3);
    }

private:
    GlHarness m_gl;
    QByteArray m_photograph;
    QByteArray m_random;
};

QTEST_MAIN(TestBakedGrade)
#include "tst_bakedgrade.moc"
