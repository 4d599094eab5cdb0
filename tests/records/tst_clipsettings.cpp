/*
 * Checks the defaults of a clip's settings, the lookup of grain scales by name, and that copying,
 * grading from another clip and debug output each carry the fields they should. Most tests start
 * from one helper that moves the settings away from their defaults, so a field left behind makes
 * two objects unequal. The comparisons rely on the settings' own equality, which is itself checked
 * to tell changed settings from fresh ones. No state passes from one test to the next.
 */
#include "records/ClipSettings.h"

#include <QDebug>
#include <QTest>

using namespace Velora;

namespace {

// Values differ from the defaults checked in defaults(). A new setting should be changed here too,
// or the copy tests cannot notice that it was left out.
ClipSettings changedSettings()
{
    ClipSettings s;
    s.setStockName("KodakTriX");
    // The bytes 4F 54 30 32 in memory on a little-endian machine, which read as OT02; the debug
    // test expects the same number in decimal, 842028111.
    s.setSourceType(0x3230544F);
    s.setStockLUTAmount(40);
    s.setStockCurveAmount(30);
    s.setGrainAmount(150);
    s.setGrainScaleName("Super 8");
    s.setExposure(-0.25f);
    s.setKelvin(3200.0f);
    // Radius first, then angle, as the labels in the debug test show.
    s.setLow({0.1, 0.2});
    s.setMid({0.3, -0.4});
    s.setHigh({0.5, 1.6});
    s.setLift(0.9f);
    s.setGamma(1.1f);
    s.setGain(1.2f);
    s.setSaturation(0.5f);
    // Black, middle and white point, in rising order.
    s.setHistogramSliderData({0.1f, 0.4f, 0.9f});
    s.setOriginal(true);
    return s;
}

} // namespace

class TestClipSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaults()
    {
        const ClipSettings s;
        QCOMPARE(s.getStockName(), QStringLiteral("5207"));
        QCOMPARE(s.getSourceType(), 825250895u);
        // Views the number through its bytes: 825250895 is 0x3130544F, stored lowest byte first on
        // a little-endian machine.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&ClipSettings::DefaultSourceType), 4),
                 QByteArray("OT01"));
        QCOMPARE(s.getStockLUTAmount(), 100);
        QCOMPARE(s.getStockCurveAmount(), 100);
        QCOMPARE(s.getGrainAmount(), 100);
        QCOMPARE(s.getGrainScaleName(), QStringLiteral("35 mm Full Frame"));
        QCOMPARE(s.getExposure(), 0.0f);
        QCOMPARE(s.getKelvin(), 5600.0f);
        QCOMPARE(s.getLow(), ColorWheelData());
        QCOMPARE(s.getMid(), ColorWheelData());
        QCOMPARE(s.getHigh(), ColorWheelData());
        QCOMPARE(s.getLift(), 1.0f);
        QCOMPARE(s.getGamma(), 1.0f);
        QCOMPARE(s.getGain(), 1.0f);
        QCOMPARE(s.getSaturation(), 1.0f);
        QCOMPARE(s.getHistogramSliderData(), (HistogramSliderData{0.0f, 0.5f, 1.0f}));
        QCOMPARE(s.getOriginal(), false);
    }

    void grainScaleTableHoldsSevenGauges()
    {
        const ClipSettings s;
        QCOMPARE(s.grainScales().size(), 7);
        // The table is keyed by the factor and gives the name, the opposite direction of
        // getGrainScale().
        QCOMPARE(s.grainScales().value(1.0f), QStringLiteral("Super 35"));
        QVERIFY(!s.grainScales().values().contains("35 mm 3 Perf"));
    }

    void grainScale_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<float>("factor");
        QTest::newRow("8 mm") << "8 mm" << 5.53f;
        QTest::newRow("Super 8") << "Super 8" << 4.0f;
        QTest::newRow("16 mm") << "16 mm" << 2.43f;
        QTest::newRow("Super 16") << "Super 16" << 2.0f;
        QTest::newRow("Academy") << "35 mm Academy" << 1.13f;
        QTest::newRow("Super 35") << "Super 35" << 1.0f;
        // A name not in the table gives 1, the factor of Super 35, so grain stays at a usable
        // scale. The lookup is exact, and other case or an empty name falls back in the same way.
        QTest::newRow("3 Perf falls back") << "35 mm 3 Perf" << 1.0f;
        QTest::newRow("Full Frame") << "35 mm Full Frame" << 0.69f;
        QTest::newRow("case matters") << "super 35" << 1.0f;
        QTest::newRow("unknown") << "70 mm" << 1.0f;
        QTest::newRow("empty") << "" << 1.0f;
    }
    void grainScale()
    {
        QFETCH(QString, name);
        QFETCH(float, factor);
        QCOMPARE(ClipSettings().getGrainScale(name), factor);
    }

    void copiesAndAssignmentsEqualTheSource()
    {
        const ClipSettings source = changedSettings();
        const ClipSettings copy(source);
        QCOMPARE(copy, source);
        ClipSettings assigned;
        assigned = source;
        QCOMPARE(assigned, source);
        QCOMPARE(assigned.grainScales(), ClipSettings().grainScales());
        // Assigning an object to itself must leave its values alone.
        assigned = assigned;
        QCOMPARE(assigned, source);
        // Guards the comparisons above: they would prove nothing if equality held for any two
        // settings.
        QVERIFY(assigned != ClipSettings());
    }

    void copyGradeFromKeepsTheCameraProfile()
    {
        const ClipSettings source = changedSettings();
        ClipSettings target;
        target.copyGradeFrom(&source);
        // The source type stays at the target's value although the source has another one.
        QCOMPARE(target.getSourceType(), ClipSettings::DefaultSourceType);
        // With the one field that was held back now set by hand, equality shows that the rest of
        // the grade did arrive.
        target.setSourceType(source.getSourceType());
        QCOMPARE(target, source);

        ClipSettings untouched = changedSettings();
        // Without a source the call changes nothing; in particular it does not reset to defaults.
        untouched.copyGradeFrom(nullptr);
        QCOMPARE(untouched, changedSettings());
    }

    void debugOutputListsEveryFieldHighlightsFirst()
    {
        QString text;
        QDebug(&text) << changedSettings();
        // In the order they are printed. The grain factor 4 is not set anywhere but looked up from
        // the name Super 8.
        const QStringList labels = {"StockName:\t\"KodakTriX\"",
                                    "SourceType:\t842028111",
                                    "getStockLUTAmount:\t40",
                                    "getStockCurveAmount:\t30",
                                    "getGrainAmount:\t150",
                                    "getGrainScaleName:\t\"Super 8\"",
                                    "getGrainScale:\t4",
                                    "getExposure:\t-0.25",
                                    "getKelvin:\t3200",
                                    "high.radius:\t0.5",
                                    "high.theta:\t1.6",
                                    "mid.radius:\t0.3",
                                    "mid.theta:\t-0.4",
                                    "low.radius:\t0.1",
                                    "low.theta:\t0.2",
                                    "getLift:\t0.9",
                                    "getGamma:\t1.1",
                                    "getGain:\t1.2",
                                    "getSaturation:\t0.5",
                                    "getHistogramSliderData.back:\t0.1",
                                    "getHistogramSliderData.mid:\t0.4",
                                    "getHistogramSliderData.white:\t0.9",
                                    "getOriginal:\ttrue"};
        int position = 0;
        for (const QString& label : labels) {
            // Each search starts at the previous hit, so a label printed too early is not found
            // and gives -1, which fails just like a missing one. The leading line break and tabs
            // tie the label to the start of its line.
            const int found = text.indexOf("\n\t\t " + label, position);
            QVERIFY2(found >= position, qPrintable("missing or out of order: " + label + " in " + text));
            position = found;
        }
    }
};

// Needs no GUI application; the moc output follows because the class lives in this source file.
QTEST_GUILESS_MAIN(TestClipSettings)
#include "tst_clipsettings.moc"
