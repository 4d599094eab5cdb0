/*
 * Checks the choices FramePlan::choose makes, on plain values and without a GPU context.
 * choose_data lists the cases as rows, each holding the eight inputs of a frame followed by the
 * seven answers expected. choose copies the inputs into a Needs, asks for a plan and compares its
 * answers. What follows from the kind of output alone is not in the rows but worked out from the
 * output column. For a window it also asks for a second plan with the blur switched, and the two
 * must agree.
 */
#include "gpu/FramePlan.h"

#include <QTest>

using namespace Velora;

// Qt Test keeps the values of a row in variants, so these enums must be known as metatypes. The
// declarations stand at global scope, ahead of the first addColumn or QFETCH that uses them.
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
        // Each row streams its values in the order of these columns and with exactly their types:
        // the range is written 1u because an int is refused for a uint column. A new column needs
        // a value at the same place in every row.
        QTest::addColumn<FramePlan::Output>("output");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("outputSize");
        QTest::addColumn<uint>("colorRange");
        QTest::addColumn<bool>("blur");
        QTest::addColumn<bool>("histogram");
        QTest::addColumn<bool>("fuse");
        QTest::addColumn<bool>("packedVariant");
        // Expected values start here. In these rows toRGB is true exactly when the grade is
        // GradeRGB; the other two grades read the packed frame themselves.
        QTest::addColumn<FramePlan::Grade>("grade");
        // The passes between upload and read-back, then the objects: the RGB texture and
        // whether it is read NEAREST, the float output texture.
        QTest::addColumn<bool>("toRGB");
        // Expected only for a movie graded with GradeRGB, and the float output texture goes with
        // it: the two columns agree in every row.
        QTest::addColumn<bool>("toYUY2");
        // True for each GradeRGB row and for each window row, even one whose grade makes no RGB
        // pass.
        QTest::addColumn<bool>("rgbTexture");
        // True for a movie or sequence that keeps its pixels one to one, with no blur and no
        // histogram. The fused rows expect true as well, though they have no RGB texture.
        QTest::addColumn<bool>("rgbAlone");
        QTest::addColumn<bool>("outputTexture");
        QTest::addColumn<bool>("padsEdges");
        const auto movie = FramePlan::MovieOutput;
        const auto sequence = FramePlan::SequenceOutput;
        const auto window = FramePlan::WindowOutput;
        const auto rgb = FramePlan::GradeRGB;
        const auto fused = FramePlan::GradeFused;
        const auto sampled = FramePlan::GradeSampledPacked;
        // clang-format off
        QTest::newRow("movie") << movie << QSize(64, 48) << QSize(64, 48) << 1u << false << false << true << true
                               << fused << false << false << false << true << false << false;
        // Ranges 1 and 2 both allow the fused grade; range 0, in a row further down, does not.
        QTest::newRow("movie, full range") << movie << QSize(64, 48) << QSize(64, 48) << 2u << false << false << true << true
                                           << fused << false << false << false << true << false << false;
        QTest::newRow("sequence") << sequence << QSize(64, 48) << QSize(64, 48) << 1u << false << false << true << true
                                  << fused << false << false << false << true << false << false;
        // Only fuse differs from the first row, and that alone brings back the separate passes
        // with their two textures.
        QTest::newRow("movie, exact chain") << movie << QSize(64, 48) << QSize(64, 48) << 1u << false << false << false << true
                                            << rgb << true << true << true << true << true << false;
        QTest::newRow("sequence, exact chain") << sequence << QSize(64, 48) << QSize(64, 48) << 1u << false << false << false << true
                                               << rgb << true << false << true << true << false << false;
        // Halving 64x48 to 32x24 reads between pixels, so the grade cannot be fused and the RGB
        // texture is not read NEAREST.
        QTest::newRow("movie, scaled") << movie << QSize(64, 48) << QSize(32, 24) << 1u << false << false << true << true
                                       << rgb << true << true << true << false << true << false;
        QTest::newRow("sequence, scaled") << sequence << QSize(64, 48) << QSize(32, 24) << 1u << false << false << true << true
                                          << rgb << true << false << true << false << false << false;
        QTest::newRow("movie, blur") << movie << QSize(64, 48) << QSize(64, 48) << 1u << true << false << true << true
                                     << rgb << true << true << true << false << true << false;
        // A histogram keeps a movie from the fused grade just as blur does, but it leaves a window
        // its sampled grade.
        QTest::newRow("movie, histogram") << movie << QSize(64, 48) << QSize(64, 48) << 1u << false << true << true << true
                                          << rgb << true << true << true << false << true << false;
        // YUY2 stores pixels in pairs, so a 63 pixel wide output does not fill its last pair and
        // is not fused. With one column repeated, as in the next row, the width is 64 and the
        // fused grade applies again.
        QTest::newRow("movie, odd width") << movie << QSize(63, 48) << QSize(63, 48) << 1u << false << false << true << true
                                          << rgb << true << true << true << true << true << false;
        // A movie's odd side is one longer: the picture keeps its pixels, the edge is repeated.
        QTest::newRow("movie, odd width padded") << movie << QSize(63, 48) << QSize(64, 48) << 1u << false << false << true << true
                                                 << fused << false << false << false << true << false << true;
        QTest::newRow("movie, odd height padded") << movie << QSize(64, 47) << QSize(64, 48) << 1u << false << false << true << true
                                                  << fused << false << false << false << true << false << true;
        // Padding does not depend on fusing: the separate passes repeat the edges too, and still
        // read the RGB texture NEAREST.
        QTest::newRow("movie, odd sides padded, exact chain") << movie << QSize(63, 47) << QSize(64, 48) << 1u << false << false << false << true
                                                              << rgb << true << true << true << true << true << true;
        QTest::newRow("movie, odd sides padded, blur") << movie << QSize(63, 47) << QSize(64, 48) << 1u << true << false << true << true
                                                       << rgb << true << true << true << false << true << true;
        // Unlike a movie of the same sizes, a padded sequence is not fused.
        QTest::newRow("sequence, odd width padded") << sequence << QSize(63, 48) << QSize(64, 48) << 1u << false << false << true << true
                                                    << rgb << true << false << true << true << false << true;
        // From 63x47 to 65x49 each side grows by two, more than the one pixel padding covers, so
        // this counts as scaling: no repeated edge and no NEAREST read.
        QTest::newRow("movie, two longer") << movie << QSize(63, 47) << QSize(65, 49) << 1u << false << false << true << true
                                           << rgb << true << true << true << false << true << false;
        // The sizes of a padded movie, but a window never pads: it scales the picture.
        QTest::newRow("window, odd sides one longer") << window << QSize(63, 47) << QSize(64, 48) << 1u << false << false << true << true
                                                      << rgb << true << false << true << false << false << false;
        QTest::newRow("movie, unknown range") << movie << QSize(64, 48) << QSize(64, 48) << 0u << false << false << true << true
                                              << rgb << true << true << true << true << true << false;
        QTest::newRow("movie, no packed variant") << movie << QSize(64, 48) << QSize(64, 48) << 1u << false << false << true << false
                                                  << rgb << true << true << true << true << true << false;
        // The grade skips the RGB pass, yet the RGB texture is expected, because switching the
        // blur on later needs it and a window's objects stay the same.
        QTest::newRow("window") << window << QSize(64, 48) << QSize(64, 48) << 1u << false << false << true << true
                                << sampled << false << false << true << false << false << false;
        QTest::newRow("window, histogram") << window << QSize(64, 48) << QSize(64, 48) << 1u << false << true << true << true
                                           << sampled << false << false << true << false << false << false;
        QTest::newRow("window, blur") << window << QSize(64, 48) << QSize(64, 48) << 1u << true << false << true << true
                                      << rgb << true << false << true << false << false << false;
        QTest::newRow("window, exact chain") << window << QSize(64, 48) << QSize(64, 48) << 1u << false << false << false << true
                                             << rgb << true << false << true << false << false << false;
        QTest::newRow("window, odd width") << window << QSize(63, 48) << QSize(63, 48) << 1u << false << false << true << true
                                           << rgb << true << false << true << false << false << false;
        QTest::newRow("window, no packed variant") << window << QSize(64, 48) << QSize(64, 48) << 1u << false << false << true << false
                                                   << rgb << true << false << true << false << false << false;
        // clang-format on
    }
    // Runs once for each row. The plan depends on nothing but the Needs filled here, so a new
    // input of FramePlan::choose needs both a column and an assignment below.
    void choose()
    {
        QFETCH(FramePlan::Output, output);
        QFETCH(QSize, size);
        QFETCH(QSize, outputSize);
        QFETCH(uint, colorRange);
        QFETCH(bool, blur);
        QFETCH(bool, histogram);
        QFETCH(bool, fuse);
        QFETCH(bool, packedVariant);
        FramePlan::Needs needs;
        needs.output = output;
        needs.width = size.width();
        needs.height = size.height();
        needs.outputWidth = outputSize.width();
        needs.outputHeight = outputSize.height();
        needs.colorRange = colorRange;
        needs.blur = blur;
        needs.histogram = histogram;
        needs.fuse = fuse;
        needs.packedVariant = packedVariant;
        const FramePlan plan = FramePlan::choose(needs);
        // QTEST compares with the column of that name, so these strings must match the ones given
        // to addColumn.
        QTEST(plan.grade(), "grade");
        QTEST(plan.convertsToRGB(), "toRGB");
        QTEST(plan.convertsToYUY2(), "toYUY2");
        QTEST(plan.hasRGBTexture(), "rgbTexture");
        QTEST(plan.readsRGBAlone(), "rgbAlone");
        QTEST(plan.hasOutputTexture(), "outputTexture");
        QTEST(plan.padsEdges(), "padsEdges");
        // These three follow from the output alone. A sequence, for example, expects bytes and an
        // output framebuffer but no pixel buffers.
        QCOMPARE(plan.gradesToBytes(), output == FramePlan::SequenceOutput);
        QCOMPARE(plan.hasOutputFramebuffer(), output != FramePlan::WindowOutput);
        QCOMPARE(plan.hasPixelBuffers(), output == FramePlan::WindowOutput);
        // A window's objects are the same whatever its look: only its passes follow it, and the
        // plan chosen once grades the other look as one chosen for it would.
        if (output == FramePlan::WindowOutput) {
            // In the row "window" the blur is off and the plan samples the packed frame. The
            // second plan, with blur, grades from RGB, so windowGrade(true) of the first plan must
            // say GradeRGB while windowGrade(false) still gives its own grade.
            needs.blur = !blur;
            const FramePlan other = FramePlan::choose(needs);
            QCOMPARE(other.hasRGBTexture(), plan.hasRGBTexture());
            QCOMPARE(other.hasOutputTexture(), plan.hasOutputTexture());
            QCOMPARE(plan.windowGrade(!blur), other.grade());
            QCOMPARE(plan.windowGrade(blur), plan.grade());
        }
    }
};

// A core application is enough here, as no window or GPU object is created.
QTEST_GUILESS_MAIN(TestFramePlan)
#include "tst_frameplan.moc"
