/*
 * Checks the bookkeeping of GradingState without drawing anything: which shader variant a grade
 * asks for, which tables a change leaves to upload, and what bypass puts in their place. A test
 * builds a state with gradedState, whose tables all count as uploaded, applies a change and looks
 * at the result. markUploaded stands in for the upload a drawing would make. The order matters,
 * because the variant depends on the tables uploaded last and not only on the controls.
 */
#include "gpu/GradingState.h"
#include "records/ClipSettings.h"
#include "tests/support/TestEnvironment.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Velora;
using namespace Velora::Test;

using Change = std::function<void(GradingState&)>;
// Lets a row carry the change itself as a function, which the test then applies to a state of its
// own.
Q_DECLARE_METATYPE(Change)

namespace {

// The neutral tables that are lines; the neutral exposure table follows the camera's CV/log
// curves, which are none.
constexpr int Lines = GradingState::LineLiftGammaGain | GradingState::LineWheels | GradingState::LineLevels;
// Every stage that can be left out, as bypass expects it.
constexpr int Skips = GradingState::SkipStock | GradingState::SkipStockCurve | GradingState::SkipGrain |
                      GradingState::SkipBlackAndWhite;

// Gives each table one bit so that a set of them fits in an int; the lookup with value 3 becomes
// 8.
int bit(GradingState::Lookup lookup)
{
    return 1 << lookup;
}

// The grade a test changes: a colour stock at full strength and its whole curve, no grain, every
// control neutral.
ClipSettings plainSettings()
{
    // Set one by one, so the expected switches do not hang on the defaults of ClipSettings. Only
    // the wheels and levels keep their defaults, which the plain row expects to be lines.
    ClipSettings s;
    s.setStockName("5207");
    s.setStockLUTAmount(100);
    s.setStockCurveAmount(100);
    s.setGrainAmount(0);
    s.setExposure(0.0f);
    s.setKelvin(5600.0f);
    s.setLift(1.0f);
    s.setGamma(1.0f);
    s.setGain(1.0f);
    s.setSaturation(1.0f);
    s.setOriginal(false);
    return s;
}

// The tables that changed uploaded, as a drawing of the grade does.
void uploadAll(GradingState& state)
{
    // Only clears the marks, so no GPU is needed. After this the state takes its current tables
    // for the ones in use, as after a real drawing.
    for (int lookup = 0; lookup < GradingState::LookupCount; ++lookup) {
        if (state.isDirty(GradingState::Lookup(lookup)))
            state.markUploaded(GradingState::Lookup(lookup));
    }
}

int dirtyLookups(const GradingState& state)
{
    // With the lookups of value 0 and 2 dirty, the result is 1 | 4 = 5; with nothing to upload it
    // is 0.
    int dirty = 0;
    for (int lookup = 0; lookup < GradingState::LookupCount; ++lookup) {
        if (state.isDirty(GradingState::Lookup(lookup)))
            dirty |= bit(GradingState::Lookup(lookup));
    }
    return dirty;
}

// A state graded with the settings for a small output, its tables uploaded.
std::unique_ptr<GradingState> gradedState(const ClipSettings& settings)
{
    // Marks every table, dirty or not, so that whatever is dirty later comes from the change under
    // test alone.
    std::unique_ptr<GradingState> state(new GradingState());
    state->setOutputSize(64, 48);
    state->applySettings(&settings);
    for (int lookup = 0; lookup < GradingState::LookupCount; ++lookup)
        state->markUploaded(GradingState::Lookup(lookup));
    return state;
}

} // namespace

class TestGradingState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(TestEnvironment::writeDataRoot()); }

    // The variant of the grading program a grade needs leaves out exactly the stages that are
    // inert for it, and reads a table as a line only when the table uploaded is one.
    void variantForGrade_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("switches");
        // What plainSettings leaves idle: the stock curve at its full 100, no grain, a colour
        // stock and straight tables. SkipStock is absent because the LUT amount is 100. Most rows
        // below add or remove one switch from this.
        const int plain =
            GradingState::SkipStockCurve | GradingState::SkipGrain | GradingState::SkipBlackAndWhite | Lines;
        QTest::newRow("plain grade") << Change([](GradingState&) {}) << plain;
        QTest::newRow("stock amount 0")
            << Change([](GradingState& s) { s.setStockLUTAmount(0); }) << (plain | GradingState::SkipStock);
        // A curve at 100 needs no blending, so its switch is set in the plain grade; at 50 the
        // stage has work to do and the switch goes.
        QTest::newRow("half the curve") << Change([](GradingState& s) { s.setStockCurveAmount(50); })
                                        << (plain & ~GradingState::SkipStockCurve);
        QTest::newRow("grain") << Change([](GradingState& s) { s.setGrainAmount(40); })
                               << (plain & ~GradingState::SkipGrain);
        // Loading a stock leaves the grain amount at 0, so SkipGrain stays and only the
        // black-and-white switch changes.
        QTest::newRow("black-and-white stock") << Change([](GradingState& s) {
            s.loadStock("KodakTriX", int32_t(ClipSettings::DefaultSourceType), 1.0);
        }) << (plain & ~GradingState::SkipBlackAndWhite);
        QTest::newRow("gamma") << Change([](GradingState& s) { s.setGamma(1.5f); })
                               << (plain & ~GradingState::LineLiftGammaGain);
        QTest::newRow("a wheel") << Change([](GradingState& s) {
            s.setColorWheel(1, ColorWheelData{0.5, 2.0});
        }) << (plain & ~GradingState::LineWheels);
        QTest::newRow("levels") << Change([](GradingState& s) {
            s.setLevels(HistogramSliderData{0.1f, 0.4f, 0.9f});
        }) << (plain & ~GradingState::LineLevels);
        // Bypass shows the neutral copies and no stage of the grade.
        QTest::newRow("bypass of a full grade") << Change([](GradingState& s) {
            s.loadStock("KodakTriX", int32_t(ClipSettings::DefaultSourceType), 1.0);
            s.setStockCurveAmount(50);
            s.setGrainAmount(40);
            s.setGamma(1.5f);
            s.setColorWheel(1, ColorWheelData{0.5, 2.0});
            s.setLevels(HistogramSliderData{0.1f, 0.4f, 0.9f});
            s.setExposureAndTemperature(0.5f, 3200.0f);
            s.setBypass(true);
        }) << (Skips | Lines);
        // The neutral table is marked as uploaded while bypass is on. Leaving bypass must make the
        // graded one due again, or the shader would go on reading a curve of gamma 1.5 as a line.
        QTest::newRow("bypass off again") << Change([](GradingState& s) {
            s.setGamma(1.5f);
            s.setBypass(true);
            s.markUploaded(GradingState::LiftGammaGainLookup);
            s.setBypass(false);
        }) << (plain & ~GradingState::LineLiftGammaGain);
    }
    void variantForGrade()
    {
        QFETCH(Change, change);
        QFETCH(int, switches);
        // The upload comes before the question, because the line switches describe the uploaded
        // tables. Asked straight after the change, the state could not yet answer for the new
        // ones.
        std::unique_ptr<GradingState> state = gradedState(plainSettings());
        change(*state);
        uploadAll(*state);
        QCOMPARE(state->variantSwitches(), switches);
    }

    // Without a stock loaded the stock stage stays off, whatever its amount: it would blend
    // toward an empty LUT.
    void noStockNoStockStage()
    {
        // The settings ask for an amount of 100, but the state must report 0 and skip the stage.
        // The warning is announced first because gradedState already loads the stock.
        ClipSettings settings = plainSettings();
        settings.setStockName("NoSuchStock");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^No stock LUT or camera-profile transform"));
        std::unique_ptr<GradingState> state = gradedState(settings);
        QVERIFY(state->variantSwitches() & GradingState::SkipStock);
        QCOMPARE(state->stockLUTAmount(), 0.0f);
    }

    // What a change leaves to upload at the next drawing: the tables it rebuilt, and no others.
    void dirtyTables_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("dirty");
        // The rows below capture this by value: their functions run in dirtyTables, after this
        // function has returned.
        const int profile = int32_t(ClipSettings::DefaultSourceType);
        QTest::newRow("lift") << Change([](GradingState& s) { s.setLift(1.2f); })
                              << bit(GradingState::LiftGammaGainLookup);
        QTest::newRow("gain") << Change([](GradingState& s) { s.setGain(0.8f); })
                              << bit(GradingState::LiftGammaGainLookup);
        QTest::newRow("a wheel") << Change([](GradingState& s) {
            s.setColorWheel(2, ColorWheelData{0.3, 1.0});
        }) << bit(GradingState::WheelsLookup);
        // An index past the last wheel is ignored and rebuilds nothing.
        QTest::newRow("no such wheel") << Change([](GradingState& s) {
            s.setColorWheel(3, ColorWheelData{0.3, 1.0});
        }) << 0;
        QTest::newRow("levels") << Change([](GradingState& s) {
            s.setLevels(HistogramSliderData{0.1f, 0.5f, 1.0f});
        }) << bit(GradingState::LevelsLookup);
        QTest::newRow("exposure") << Change([](GradingState& s) {
            s.setExposureAndTemperature(-0.5f, 5600.0f);
        }) << bit(GradingState::ExposureLookup);
        // The same values as in plainSettings, so there is no new table to upload.
        QTest::newRow("neutral exposure again")
            << Change([](GradingState& s) { s.setExposureAndTemperature(0.0f, 5600.0f); }) << 0;
        QTest::newRow("saturation, a uniform") << Change([](GradingState& s) { s.setSaturation(0.5f); }) << 0;
        // These amounts reach the shader without a table. They can still change the variant, which
        // variantForGrade checks.
        QTest::newRow("amounts, uniforms") << Change([](GradingState& s) {
            s.setStockLUTAmount(30);
            s.setStockCurveAmount(30);
            s.setGrainAmount(30);
        }) << 0;
        // The four tables with a neutral copy. The stock LUT and the two grain tables have none,
        // so they are not sent again.
        QTest::newRow("bypass") << Change([](GradingState& s) { s.setBypass(true); })
                                << (bit(GradingState::LevelsLookup) | bit(GradingState::ExposureLookup) |
                                    bit(GradingState::LiftGammaGainLookup) | bit(GradingState::WheelsLookup));
        // Unlike the next row, this one gives a grain size of 1.0, so the grain map is due too.
        // The LUT is due in both rows, even when the same stock is loaded again.
        QTest::newRow("another stock")
            << Change([profile](GradingState& s) { s.loadStock("KodakTriX", profile, 1.0); })
            << (bit(GradingState::StockLUTLookup) | bit(GradingState::GrainMapLookup) |
                bit(GradingState::GrainCurveLookup));
        // The grain size kept: the map is the one uploaded, only the curve goes again.
        QTest::newRow("same stock, grain size kept")
            << Change([profile](GradingState& s) { s.loadStock("5207", profile, -1.0); })
            << (bit(GradingState::StockLUTLookup) | bit(GradingState::GrainCurveLookup));
    }
    void dirtyTables()
    {
        QFETCH(Change, change);
        QFETCH(int, dirty);
        // The first check makes sure the state starts clean, so the bits found after the change
        // are its own. The last one shows that uploading clears them all.
        std::unique_ptr<GradingState> state = gradedState(plainSettings());
        QCOMPARE(dirtyLookups(*state), 0);
        change(*state);
        QCOMPARE(dirtyLookups(*state), dirty);
        uploadAll(*state);
        QCOMPARE(dirtyLookups(*state), 0);
    }

    // Bypass uploads the neutral copies, so that showing the original rebuilds nothing.
    void bypassUploadsNeutralCopies()
    {
        // A second state that was never changed supplies the expected tables. The other has gamma
        // and levels moved before bypass, so a table left in its graded form would differ.
        std::unique_ptr<GradingState> neutral = gradedState(plainSettings());
        std::unique_ptr<GradingState> graded = gradedState(plainSettings());
        graded->setGamma(1.5f);
        graded->setLevels(HistogramSliderData{0.1f, 0.4f, 0.9f});
        graded->setBypass(true);
        for (GradingState::Lookup lookup : {GradingState::LevelsLookup, GradingState::ExposureLookup,
                                            GradingState::LiftGammaGainLookup, GradingState::WheelsLookup}) {
            // Tables differ in their number of channels, so the length to compare is worked out
            // for each one.
            const int floats = GradingTableSize * GradingState::tableChannels(lookup);
            QVERIFY(
                std::equal(graded->table(lookup), graded->table(lookup) + floats, neutral->table(lookup)));
        }
        // Gamma is not set again: the graded table must have been kept through bypass and come
        // back by itself.
        graded->setBypass(false);
        QVERIFY(!std::equal(graded->table(GradingState::LiftGammaGainLookup),
                            graded->table(GradingState::LiftGammaGainLookup) + GradingTableSize,
                            neutral->table(GradingState::LiftGammaGainLookup)));
    }
};

QTEST_MAIN(TestGradingState)
#include "tst_gradingstate.moc"
