#include "gpu/FramePlan.h"

#include <QTest>

using namespace Velora;

Q_DECLARE_METATYPE(FramePlan::Output)
Q_DECLARE_METATYPE(FramePlan::Grade)

class TestFramePlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What a frame goes through and which objects it needs, by where it goes, its sizes and
    // range, the look and what the caller asks for.
    void choose_data()
    {
        QTest::addColumn<FramePlan::Output>("output");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("outputWidth");
        QTest::addColumn<uint>("colorRange");
        QTest::addColumn<bool>("blur");
        QTest::addColumn<bool>("histogram");
        QTest::addColumn<bool>("fuse");
        QTest::addColumn<bool>("packedVariant");
        QTest::addColumn<FramePlan::Grade>("grade");
        // The passes between upload and read-back, then the objects: the RGB texture and
        // whether it is read NEAREST, the float output texture.
        QTest::addColumn<bool>("toRGB");
        QTest::addColumn<bool>("toYUY2");
        QTest::addColumn<bool>("rgbTexture");
        QTest::addColumn<bool>("rgbAlone");
        QTest::addColumn<bool>("outputTexture");
        const auto movie = FramePlan::MovieOutput;
        const auto sequence = FramePlan::SequenceOutput;
        const auto window = FramePlan::WindowOutput;
        const auto rgb = FramePlan::GradeRGB;
        const auto fused = FramePlan::GradeFused;
        const auto sampled = FramePlan::GradeSampledPacked;
        // clang-format off
        QTest::newRow("movie") << movie << 64 << 64 << 1u << false << false << true << true
                               << fused << false << false << false << true << false;
        QTest::newRow("movie, full range") << movie << 64 << 64 << 2u << false << false << true << true
                                           << fused << false << false << false << true << false;
        QTest::newRow("sequence") << sequence << 64 << 64 << 1u << false << false << true << true
                                  << fused << false << false << false << true << false;
        QTest::newRow("movie, exact chain") << movie << 64 << 64 << 1u << false << false << false << true
                                            << rgb << true << true << true << true << true;
        QTest::newRow("sequence, exact chain") << sequence << 64 << 64 << 1u << false << false << false << true
                                               << rgb << true << false << true << true << false;
        QTest::newRow("movie, scaled") << movie << 64 << 32 << 1u << false << false << true << true
                                       << rgb << true << true << true << false << true;
        QTest::newRow("sequence, scaled") << sequence << 64 << 32 << 1u << false << false << true << true
                                          << rgb << true << false << true << false << false;
        QTest::newRow("movie, blur") << movie << 64 << 64 << 1u << true << false << true << true
                                     << rgb << true << true << true << false << true;
        QTest::newRow("movie, histogram") << movie << 64 << 64 << 1u << false << true << true << true
                                          << rgb << true << true << true << false << true;
        QTest::newRow("movie, odd width") << movie << 63 << 63 << 1u << false << false << true << true
                                          << rgb << true << true << true << true << true;
        QTest::newRow("movie, unknown range") << movie << 64 << 64 << 0u << false << false << true << true
                                              << rgb << true << true << true << true << true;
        QTest::newRow("movie, no packed variant") << movie << 64 << 64 << 1u << false << false << true << false
                                                  << rgb << true << true << true << true << true;
        QTest::newRow("window") << window << 64 << 64 << 1u << false << false << true << true
                                << sampled << false << false << true << false << false;
        QTest::newRow("window, histogram") << window << 64 << 64 << 1u << false << true << true << true
                                           << sampled << false << false << true << false << false;
        QTest::newRow("window, blur") << window << 64 << 64 << 1u << true << false << true << true
                                      << rgb << true << false << true << false << false;
        QTest::newRow("window, exact chain") << window << 64 << 64 << 1u << false << false << false << true
                                             << rgb << true << false << true << false << false;
        QTest::newRow("window, odd width") << window << 63 << 63 << 1u << false << false << true << true
                                           << rgb << true << false << true << false << false;
        QTest::newRow("window, no packed variant") << window << 64 << 64 << 1u << false << false << true << false
                                                   << rgb << true << false << true << false << false;
        // clang-format on
    }
    void choose()
    {
        QFETCH(FramePlan::Output, output);
        QFETCH(int, width);
        QFETCH(int, outputWidth);
        QFETCH(uint, colorRange);
        QFETCH(bool, blur);
        QFETCH(bool, histogram);
        QFETCH(bool, fuse);
        QFETCH(bool, packedVariant);
        FramePlan::Needs needs;
        needs.output = output;
        needs.width = width;
        needs.height = 48;
        needs.outputWidth = outputWidth;
        needs.outputHeight = outputWidth == width ? 48 : 24;
        needs.colorRange = colorRange;
        needs.blur = blur;
        needs.histogram = histogram;
        needs.fuse = fuse;
        needs.packedVariant = packedVariant;
        const FramePlan plan = FramePlan::choose(needs);
        QTEST(plan.grade(), "grade");
        QTEST(plan.convertsToRGB(), "toRGB");
        QTEST(plan.convertsToYUY2(), "toYUY2");
        QTEST(plan.hasRGBTexture(), "rgbTexture");
        QTEST(plan.readsRGBAlone(), "rgbAlone");
        QTEST(plan.hasOutputTexture(), "outputTexture");
        QCOMPARE(plan.gradesToBytes(), output == FramePlan::SequenceOutput);
        QCOMPARE(plan.hasOutputFramebuffer(), output != FramePlan::WindowOutput);
        QCOMPARE(plan.hasPixelBuffers(), output == FramePlan::WindowOutput);
        // A window's objects are the same whatever its look: only its passes follow it.
        if (output == FramePlan::WindowOutput) {
            needs.blur = !blur;
            const FramePlan other = FramePlan::choose(needs);
            QCOMPARE(other.hasRGBTexture(), plan.hasRGBTexture());
            QCOMPARE(other.hasOutputTexture(), plan.hasOutputTexture());
        }
    }
};

QTEST_GUILESS_MAIN(TestFramePlan)
#include "tst_frameplan.moc"
