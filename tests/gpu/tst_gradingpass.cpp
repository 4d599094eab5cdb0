/*
 * Grades a small picture on the GPU and compares the frame read back with the same grade computed
 * on the CPU. The tests share one GlHarness: setUp takes the settings, then come uploadRGB, grade
 * and readGraded, which returns the frame drawn last. gradeDifference runs that whole sequence,
 * while referenceDifference only judges the frame already there, which suits tests that change the
 * processor between two drawings. A frame needed later must be copied before the next grade
 * replaces it.
 */
#include "film/FilmStockHelper.h"
#include "film/GrainCurve.h"
#include "film/GrainMap.h"
#include "film/LogConverter.h"
#include "tests/gpu/GlHarness.h"
#include "tests/gpu/GradingReference.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <cstring>

// Needed for the settings column of stagesMatchTheReference_data, whose rows carry whole
// ClipSettings.
Q_DECLARE_METATYPE(Velora::ClipSettings)

using namespace Velora;
using namespace Velora::Test;

namespace {

// The helpers below that compare with the CPU loop over exactly this size, so a picture handed to
// them must have it too.
constexpr int Width = 64;
constexpr int Height = 48;
const double Pi = 3.141592653589793;

// Gradients in every channel and some fast variation, top row first.
std::vector<float> testPicture(int width = Width, int height = Height)
{
    // Four floats for each pixel, 64 * 48 * 4 = 12288 at the default size. The cast makes the
    // product a size_t from its first factor.
    std::vector<float> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float* p = &rgba[size_t(y * width + x) * 4];
            // Values are taken at pixel centres: across 64 columns red runs from 0.5 / 64 = 0.0078
            // to 63.5 / 64 = 0.9922, so it reaches neither 0 nor 1.
            p[0] = (x + 0.5f) / width;
            p[1] = (y + 0.5f) / height;
            // Stays between 0.05 and 0.95 and repeats about every 9 columns (2 * pi / 0.7), so
            // neighbouring pixels differ clearly and a shifted read shows up.
            p[2] = 0.5f + 0.45f * std::sin(x * 0.7f + y * 0.3f);
            p[3] = 1.0f;
        }
    }
    return rgba;
}

// The settings of a grade with only the stages a test moves: no stock LUT and no grain.
ClipSettings plainSettings()
{
    // The other controls keep the defaults of ClipSettings.
    ClipSettings s;
    s.setStockLUTAmount(0);
    s.setGrainAmount(0);
    return s;
}

// The coordinates are not checked against the picture. With a width of 64, pixel (3, 2) starts at
// float (2 * 64 + 3) * 4 = 524.
QVector4D pixelAt(const std::vector<float>& rgba, int width, int x, int y)
{
    const float* p = &rgba[size_t(y * width + x) * 4];
    return QVector4D(p[0], p[1], p[2], p[3]);
}

// Compares as many values as the shorter vector has; alpha counts like the colours. Two empty
// vectors give 0.
float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

} // namespace

// The slots run in the order they are declared and share the harness. Each one calls setUp itself,
// directly or through gradeDifference, so none depends on the frame an earlier one left.
class TestGradingPass : public QObject
{
    Q_OBJECT

    // The LUT loadStock would load: the transform, else the stock LUT.
    float* stockLut(const ClipSettings& s)
    {
        // The caller owns the result and releases it with free(), which is why the transform is
        // copied into malloc'ed memory: its QByteArray is gone when this function returns.
        const std::string code = s.getStockName().toStdString();
        const int32_t profile = int32_t(s.getSourceType());
        std::unique_ptr<QByteArray> transform(
            FilmStockHelper::instance()->readProfileTransform(code, profile));
        if (transform) {
            float* lut = static_cast<float*>(malloc(FilmStockHelper::LutBytes));
            std::memcpy(lut, transform->constData(), FilmStockHelper::LutBytes);
            return lut;
        }
        return FilmStockHelper::instance()->readStockLUT(code, profile);
    }

    // Grades the picture on the GPU and on the CPU; the largest difference of any channel.
    float gradeDifference(const ClipSettings& s, const std::vector<float>& picture, QString* where = nullptr)
    {
        // A failed set-up returns a difference far above every tolerance, so the calling test
        // fails even though no pixel was compared and where stays empty.
        if (!m_gl.setUp(s, Width, Height))
            return 1e9f;
        m_gl.uploadRGB(picture);
        m_gl.grade();
        return referenceDifference(s, picture, where);
    }

    // The last graded frame against the CPU grade with the processor's current grain position.
    float referenceDifference(const ClipSettings& s, const std::vector<float>& picture,
                              QString* where = nullptr, bool withLogCurves = true)
    {
        // Settings and frame must belong together: s has to describe the grade the processor drew
        // last, including changes made on the processor directly.
        const std::vector<float> graded = m_gl.readGraded();
        float* lut = stockLut(s);
        // The reference learns from this list alone that a stock is black-and-white. A test that
        // compares another such stock with the reference has to add its name here.
        const bool mono = s.getStockName() == "KodakTriX" || s.getStockName() == "IlfordFP4";
        GradingReference reference(s, withLogCurves ? &m_converter : nullptr, lut, mono);
        ShaderProcessor* p = m_gl.processor();
        // Without a grain map the reference gets no grain at all. The map and the curve are
        // borrowed from the processor, so it must not be set up again before the loop below is
        // done.
        if (p->grainMap()) {
            GrainReference grain;
            grain.map = p->grainMap()->data();
            grain.width = p->grainMapSize().width();
            grain.height = p->grainMapSize().height();
            grain.curve = p->grainCurve()->data();
            grain.offsetX = float(p->grainOffset().x());
            grain.offsetY = float(p->grainOffset().y());
            // A percentage becomes a factor, so 120 gives 1.2. Showing the original counts as no
            // grain, whatever amount the settings hold.
            grain.amount = s.getOriginal() ? 0.0f : float(s.getGrainAmount()) / 100.0f;
            reference.setGrain(grain);
        }
        float worst = 0.0f;
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                // The position is the pixel centre in the range 0 to 1, so column 0 of 64 lies at
                // 0.0078. The reference needs it, with the size, besides the colour.
                const QVector4D expected = reference.grade(pixelAt(picture, Width, x, y), (x + 0.5f) / Width,
                                                           (y + 0.5f) / Height, Width, Height);
                const QVector4D got = pixelAt(graded, Width, x, y);
                for (int c = 0; c < 4; ++c) {
                    const float d = std::fabs(got[c] - expected[c]);
                    // Only a larger difference replaces the text, so where describes the first
                    // pixel in reading order that has the worst value. It stays untouched if
                    // everything matches exactly.
                    if (d > worst) {
                        worst = d;
                        if (where)
                            *where = mismatchText(x, y, c, got[c], expected[c]);
                    }
                }
            }
        }
        // The table has to outlive the last reference.grade call above.
        free(lut);
        return worst;
    }

private Q_SLOTS:
    // Runs once before the tests; if a check here fails, Qt Test runs none of them. The data root
    // is written first, because the tables are read from a folder below it. The fixed seed makes
    // anything drawn from rand() repeat from run to run.
    void initTestCase()
    {
        QVERIFY(TestEnvironment::writeDataRoot());
        QVERIFY(m_converter.readTables(TestEnvironment::programDataFolder() + "/Zentarine/Resources/"));
        QVERIFY(m_gl.isValid());
        srand(1234);
    }

    // Each stage alone, then all of them at once, against the CPU maths on the same tables.
    void stagesMatchTheReference_data()
    {
        QTest::addColumn<ClipSettings>("settings");
        QTest::addColumn<float>("tolerance");
        // Each row starts from fresh plain settings, so a change in one row cannot reach the next
        // and a failure points at the stage it names.
        const auto row = [](const char* name, const std::function<void(ClipSettings&)>& change,
                            float tolerance = 1e-4f) {
            ClipSettings s = plainSettings();
            change(s);
            QTest::newRow(name) << s << tolerance;
        };
        row("neutral", [](ClipSettings&) {});
        row("exposure up", [](ClipSettings& s) { s.setExposure(0.3f); });
        row("exposure down, cool", [](ClipSettings& s) {
            s.setExposure(-0.4f);
            s.setKelvin(3200.0f);
        });
        row("warm", [](ClipSettings& s) { s.setKelvin(9000.0f); });
        row("stock LUT", [](ClipSettings& s) { s.setStockLUTAmount(100); });
        // Amounts between 0 and 100 make both blends count: at either end, a wrong mix of the two
        // sides could go unnoticed.
        row("stock LUT, part", [](ClipSettings& s) {
            s.setStockLUTAmount(60);
            s.setStockCurveAmount(30);
        });
        row("stock LUT, no curve", [](ClipSettings& s) {
            s.setStockName("FujiVelvia100");
            s.setStockLUTAmount(100);
            s.setStockCurveAmount(0);
        });
        row("lift gamma gain", [](ClipSettings& s) {
            s.setLift(1.3f);
            s.setGamma(0.8f);
            s.setGain(1.2f);
        });
        row("low wheel", [](ClipSettings& s) { s.setLow({0.7, 2.0}); });
        row("mid wheel", [](ClipSettings& s) { s.setMid({0.5, -1.0}); });
        row("high wheel", [](ClipSettings& s) { s.setHigh({1.0, Pi / 2}); });
        row("desaturated", [](ClipSettings& s) { s.setSaturation(0.3f); });
        row("saturated", [](ClipSettings& s) { s.setSaturation(1.6f); });
        row("levels", [](ClipSettings& s) { s.setHistogramSliderData({0.1f, 0.45f, 0.9f}); });
        // The name is one that referenceDifference knows as black-and-white.
        row("black-and-white stock", [](ClipSettings& s) {
            s.setStockName("KodakTriX");
            s.setStockLUTAmount(100);
        });
        row("grain", [](ClipSettings& s) { s.setGrainAmount(100); });
        // Runs the stages together, which shows a wrong order or a value clamped between two of
        // them; single rows cannot.
        row("everything", [](ClipSettings& s) {
            s.setStockName("KodakPortra");
            s.setStockLUTAmount(80);
            s.setStockCurveAmount(70);
            s.setGrainAmount(120);
            s.setExposure(0.15f);
            s.setKelvin(4800.0f);
            s.setLow({0.3, 1.0});
            s.setMid({0.2, -2.5});
            s.setHigh({0.4, 0.3});
            s.setLift(1.1f);
            s.setGamma(1.2f);
            s.setGain(0.9f);
            s.setSaturation(1.3f);
            s.setHistogramSliderData({0.05f, 0.5f, 0.95f});
        });
    }
    void stagesMatchTheReference()
    {
        QFETCH(ClipSettings, settings);
        QFETCH(float, tolerance);
        QString where;
        const float difference = gradeDifference(settings, testPicture(), &where);
        QVERIFY2(difference <= tolerance, qPrintable(where));
        // Each row must move the picture away from the plain grade, or it tests nothing.
        if (QByteArray(QTest::currentDataTag()) != "neutral") {
            // The graded frame is copied first, because the plain grade below is drawn over it.
            // That call is made only for its drawing, so its result is ignored. One channel of one
            // pixel moving by more than 0.01, a hundred times the tolerance, is enough.
            const std::vector<float> graded = m_gl.readGraded();
            gradeDifference(plainSettings(), testPicture());
            QVERIFY(largestDifference(graded, m_gl.readGraded()) > 0.01f);
        }
    }

    // Every black-and-white stock, not only the one first tried: the processor knows them from
    // the stock table.
    void blackAndWhiteStocksAreGrey_data()
    {
        QTest::addColumn<QString>("stock");
        for (const char* stock :
             {"FujiNeopan", "IlfordDelta400", "IlfordDelta3200", "IlfordFP4", "KodakT-max", "KodakTriX"})
            QTest::newRow(stock) << stock;
    }
    void blackAndWhiteStocksAreGrey()
    {
        QFETCH(QString, stock);
        // Default settings rather than plainSettings(), which would turn the stock LUT off.
        ClipSettings s;
        s.setStockName(stock);
        QVERIFY(m_gl.setUp(s, Width, Height));
        m_gl.uploadRGB(testPicture());
        m_gl.grade();
        const std::vector<float> graded = m_gl.readGraded();
        // One step is one pixel; alpha is left out. QCOMPARE allows floats a tiny relative
        // difference.
        for (size_t i = 0; i < graded.size(); i += 4) {
            QCOMPARE(graded[i], graded[i + 1]);
            QCOMPARE(graded[i], graded[i + 2]);
        }
    }

    // Changes the amount on the running processor, without a new setUp, and expects the picture of
    // a processor that never had the LUT on.
    void lutAmountZeroAfterNonZero()
    {
        ClipSettings s = plainSettings();
        s.setStockLUTAmount(100);
        QVERIFY(m_gl.setUp(s, Width, Height));
        m_gl.uploadRGB(testPicture());
        m_gl.grade();
        const std::vector<float> withLut = m_gl.readGraded();
        m_gl.processor()->setStockLUTAmount(0);
        m_gl.grade();
        const std::vector<float> withoutLut = m_gl.readGraded();
        // The order of these two checks matters: gradeDifference sets up and draws the plain
        // grade, and the next line reads that frame to compare it with withoutLut. The last check
        // shows that the LUT had an effect to remove.
        QVERIFY(gradeDifference(plainSettings(), testPicture()) < 1e-4f);
        QVERIFY(largestDifference(withoutLut, m_gl.readGraded()) < 1e-6f);
        QVERIFY(largestDifference(withLut, withoutLut) > 0.01f);
    }

    // Show original: the clip as it is, opaque, whatever the grade; switching back regrades.
    void bypassShowsTheOriginal()
    {
        // Nearly every stage is given a strong value, so that one still active under bypass would
        // show.
        ClipSettings s = plainSettings();
        s.setStockLUTAmount(100);
        s.setGrainAmount(100);
        s.setExposure(0.4f);
        s.setLift(1.2f);
        s.setHigh({1.0, 1.0});
        s.setSaturation(0.2f);
        s.setHistogramSliderData({0.2f, 0.4f, 0.7f});
        s.setOriginal(true);
        QString where;
        QVERIFY2(gradeDifference(s, testPicture(), &where) < 1e-4f, qPrintable(where));
        const std::vector<float> shown = m_gl.readGraded();
        const std::vector<float> picture = testPicture();
        // Every fourth value is alpha and must be 1. The colours may be off by less than one 8-bit
        // step, 1 / 255 or about 0.0039.
        for (size_t i = 0; i < shown.size(); ++i) {
            if (i % 4 == 3)
                QCOMPARE(shown[i], 1.0f);
            else
                QVERIFY2(std::fabs(shown[i] - picture[i]) < 1.0f / 255, qPrintable(QString::number(i)));
        }
        // Only the processor is switched, with no new setUp or upload. The settings must follow
        // before the comparison, or the reference would still compute the bypassed picture with
        // its grain at 0.
        m_gl.processor()->setBypass(false);
        m_gl.grade();
        s.setOriginal(false);
        QVERIFY2(referenceDifference(s, testPicture(), &where) < 1e-4f, qPrintable(where));
        QVERIFY(largestDifference(m_gl.readGraded(), shown) > 0.1f);
    }

    // Without a LUT for the clip's camera the stock stage is left out, not blended toward
    // black, and the rest of the clip's grade still applies.
    void missingStockLeavesTheStockStageOff()
    {
        ClipSettings s = plainSettings();
        s.setLift(1.3f);
        s.setSaturation(0.6f);
        // Differs from s only in the camera and the stock amount, so with the stock stage off both
        // must give the same picture.
        ClipSettings unknownCamera = s;
        unknownCamera.setStockLUTAmount(100);
        unknownCamera.setSourceType(0x39393939);
        // The message has to be announced before the set-up that logs it, and the test fails if it
        // never comes. No test line sets the stock 5207 it names: it is the default of
        // ClipSettings.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^No stock LUT or camera-profile transform for stock 5207"));
        QString where;
        QVERIFY2(gradeDifference(unknownCamera, testPicture(), &where) < 1e-4f, qPrintable(where));
        const std::vector<float> graded = m_gl.readGraded();
        gradeDifference(s, testPicture());
        QVERIFY(largestDifference(graded, m_gl.readGraded()) < 1e-6f);
    }

    // Without the CV/log curves the exposure stage passes colours through instead of
    // blackening the picture; the rest of the grade applies.
    void missingLogCurvesLeaveExposureOut()
    {
        const QString resources = TestEnvironment::programDataFolder() + "/Zentarine/Resources/";
        const QString curve = resources + LogConverter::cvToLogFileName();
        QVERIFY(QFile::rename(curve, resources + "moved"));
        ClipSettings s = plainSettings();
        s.setExposure(0.5f);
        s.setGain(1.2f);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Missing or incomplete CV/log table: .*CVtoLog"));
        // The result is kept and checked only after the file is back in place: a failing QVERIFY
        // leaves the function at once, and later tests would then find the curve missing.
        const bool ready = m_gl.setUp(s, Width, Height);
        QVERIFY(QFile::rename(resources + "moved", curve));
        QVERIFY(ready);
        m_gl.uploadRGB(testPicture());
        m_gl.grade();
        QString where;
        // The reference is told to do without curves, since m_converter read its tables before the
        // file was moved. gradeDifference would not do here: it sets up again, now with the file
        // restored.
        QVERIFY2(referenceDifference(s, testPicture(), &where, false) < 1e-4f, qPrintable(where));
    }

    // The film look does something: the default grade visibly changes the picture.
    void defaultLookIsVisible()
    {
        QString where;
        QVERIFY2(gradeDifference(ClipSettings(), testPicture(), &where) < 1e-4f, qPrintable(where));
        const std::vector<float> graded = m_gl.readGraded(), picture = testPicture();
        double change = 0;
        for (size_t i = 0; i < graded.size(); ++i)
            change += i % 4 == 3 ? 0.0 : std::fabs(graded[i] - picture[i]);
        // Alpha adds 0 to the sum and is left out of the count, 12288 * 3 / 4 = 9216 colour
        // values. The mean change must exceed 0.03, close to 8 steps of 255.
        change /= graded.size() * 3 / 4;
        QVERIFY2(change > 0.03, qPrintable(QString::number(change)));
    }

    // order[c] tells which RGBA channel lands in output channel c. ARGB has {3, 0, 1, 2}, so its
    // first channel is alpha and its second red. Bypass expects the same orders.
    void colorSelections_data()
    {
        QTest::addColumn<uint>("selection");
        QTest::addColumn<bool>("bypass");
        QTest::addColumn<QVector<int>>("order");
        QTest::newRow("RGBA") << uint(ShaderProcessor::RGBA) << false << QVector<int>{0, 1, 2, 3};
        QTest::newRow("ARGB") << uint(ShaderProcessor::ARGB) << false << QVector<int>{3, 0, 1, 2};
        QTest::newRow("BGRA") << uint(ShaderProcessor::BGRA) << false << QVector<int>{2, 1, 0, 3};
        QTest::newRow("bypass ARGB") << uint(ShaderProcessor::ARGB) << true << QVector<int>{3, 0, 1, 2};
        QTest::newRow("bypass BGRA") << uint(ShaderProcessor::BGRA) << true << QVector<int>{2, 1, 0, 3};
    }
    // Every pass sets its own selection: after a swapped one, the processor's choice is RGBA.
    void colorSelections()
    {
        QFETCH(uint, selection);
        QFETCH(bool, bypass);
        QFETCH(QVector<int>, order);
        ClipSettings s = plainSettings();
        s.setOriginal(bypass);
        QVERIFY(m_gl.setUp(s, Width, Height, 0, 0, Stretch, true));
        m_gl.uploadRGB(testPicture());
        m_gl.grade(ShaderProcessor::RGBA);
        const std::vector<float> rgba = m_gl.readGraded();
        m_gl.grade(selection);
        const std::vector<float> swapped = m_gl.readGraded();
        // Under ARGB a pixel (0.2, 0.4, 0.6, 1) must come back as (1, 0.2, 0.4, 0.6). The grain
        // amount is 0, so the grain position cannot make the two drawings differ.
        for (size_t i = 0; i < rgba.size(); i += 4) {
            for (int c = 0; c < 4; ++c)
                QCOMPARE(swapped[i + c], rgba[i + order[c]]);
        }
        m_gl.grade(ShaderProcessor::AnySelection);
        QCOMPARE(m_gl.readGraded(), rgba);
    }

private:
    // Holds the processor and the last graded frame for all tests.
    GlHarness m_gl;
    // The CPU side's own CV/log tables, read once in initTestCase and handed to the reference
    // unless a test asks for none.
    LogConverter m_converter;
};

// The harness needs the GUI application this starts, unlike a test of plain values.
QTEST_MAIN(TestGradingPass)
#include "tst_gradingpass.moc"
