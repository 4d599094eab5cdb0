/*
 * Tests the settings panel through its own widgets, and the header with its two buttons.
 * ShownPanel puts a panel in a window and records the names of the signals it sends, in order; the
 * tests then press, type or call a show method and compare that record. Other tests attach a
 * running Controller and Model and follow a value there and back, or serve a profile from a local
 * HTTP server and watch the download display. What comes from outside, such as a refresh, must
 * send nothing, while a user's action sends a fixed sequence.
 */
#include "film/FilmStockHelper.h"
#include "media/MetadataManager.h"
#include "model/Controller.h"
#include "model/ModelReadLock.h"
#include "presets/CameraChooserWidget.h"
#include "presets/DownloadFinishedWidget.h"
#include "presets/ProfileDownloader.h"
#include "presets/ProxySelectorWidget.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "records/SettingsKeys.h"
#include "records/UserSettings.h"
#include "tests/support/EventWait.h"
#include "tests/support/GradingFields.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ProfileArchive.h"
#include "tests/support/ProfilePicking.h"
#include "tests/support/RunningSystem.h"
#include "tests/support/ShotListClips.h"
#include "tests/support/SignalRecorder.h"
#include "tests/support/TestInstallation.h"
#include "tests/support/WindowInput.h"
#include "ui/LoadingOverlay.h"
#include "ui/SettingsPanel.h"
#include "ui/SettingsPanelHeaderWidget.h"
#include "ui_SettingsPanel.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOptionSlider>

using namespace Velora;
using namespace Velora::Test;

namespace {

// A shown panel whose outgoing signals are written down by name, in order.
struct ShownPanel
{
    // The recorder is created last, so signals sent while the panel is built and shown are not in
    // the record and it starts empty. QVERIFY could leave just this constructor, not the test, so
    // the result is kept in shown and the tests check it.
    ShownPanel()
    {
        panel = new SettingsPanel(&host);
        shown = showInWindow(host, panel, QSize(480, 960), QPoint(10, 10));
        f = panel->form();
        recorder = std::make_unique<SignalRecorder>(panel);
    }

    // Finds a control by its object name, which lets the data rows name controls as text. The
    // result is null when there is no child of that name and type.
    template <typename T> T* child(const char* name) const
    {
        return panel->findChild<T*>(QLatin1String(name));
    }
    // Names without argument lists, so expected signatures go through nameOf() before they are
    // compared with these.
    QStringList sent() const { return recorder->names(); }

    // Owns the panel, which is created as its child. The recorder is declared later and so is
    // destroyed first, while the panel still exists.
    QWidget host;
    SettingsPanel* panel = nullptr;
    Ui::SettingsPanel* f = nullptr;
    std::unique_ptr<SignalRecorder> recorder;
    bool shown = false;
};

// Finds the handle's centre in the slider's own coordinates by asking the style, since its place
// depends on style, range and value. The option is filled by hand because QSlider's own function
// for it is protected. The state is set to horizontal without a test, so this is for horizontal
// sliders.
QPoint handleCentre(const QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.state |= QStyle::State_Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.subControls = QStyle::SC_SliderHandle;
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

// Cuts the argument list off: "exposureSliderValueChanged(float)" gives
// "exposureSliderValueChanged". A name without a bracket comes back whole, because left() with -1
// returns the full string.
QString nameOf(const QString& signature)
{
    return signature.left(signature.indexOf(QLatin1Char('(')));
}

// The leading "2" is what Qt's SIGNAL() macro puts before a signature. It is needed here because
// the signature comes from a data row at run time. The argument types must be written as moc knows
// them, namespace included, and the caller owns the returned spy.
QSignalSpy* spyOn(QObject* object, const QString& signature)
{
    return new QSignalSpy(object, QByteArray("2" + signature.toLatin1()).constData());
}

// A click before the window is exposed could be lost, hence the wait. It also works for buttons in
// other windows, such as the chooser or a notice, since it asks for the button's own window.
void clickButton(QWidget* button)
{
    QVERIFY(QTest::qWaitForWindowExposed(button->window()));
    WindowMouse(button).click(button->rect().center());
}

// Opens the chooser, applies a profile that is not installed and answers the mirror dialog
// with Download (the first mirror, "USA").
void askForDownload(SettingsPanel* panel, uint profile)
{
    CameraChooserWidget* chooser = panel->cameraChooser();
    clickButton(panel->form()->changeCameraButton);
    pickProfile(chooser, profile);
    bool asked = false;
    // The answer has to be prepared before Apply is clicked, because the mirror dialog opens and
    // is answered within that click; asked is checked straight after it. Capturing asked by
    // reference works for the same reason: the variable is still alive when the dialog shows.
    answerWhenShown<ProxySelectorWidget>([&asked](ProxySelectorWidget* selector) {
        asked = true;
        clickButton(selector->findChild<QPushButton*>(QStringLiteral("applyButton")));
    });
    clickButton(chooser->findChild<QPushButton*>(QStringLiteral("applyButton")));
    QVERIFY(asked);
    QVERIFY(!chooser->isVisible());
}

// Tells whether the panel is in its download state. The progress bar, label and cancel button have
// to appear together and take the place of the change button; a mixture is logged as a warning.
// isVisibleTo() is used so that the answer depends on the controls themselves, not on whether the
// window is showing.
bool showsDownload(const SettingsPanel* panel)
{
    const Ui::SettingsPanel* f = panel->form();
    const bool shown = f->downloadProgressBar->isVisibleTo(panel);
    if (f->downloadLabel->isVisibleTo(panel) != shown ||
        f->cancelDownloadButton->isVisibleTo(panel) != shown ||
        f->changeCameraButton->isVisibleTo(panel) == shown)
        qWarning("The download display is half shown");
    return shown && !f->changeCameraButton->isVisibleTo(panel);
}

} // namespace

class TestSettingsPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Typed numbers such as "0.29" and "-0.75" need a point as the decimal sign. The default
        // is set before the first panel is made, since widgets take over the locale when they are
        // created.
        QLocale::setDefault(QLocale::c());
        QVERIFY(TestInstallation::install());
    }
    // The metadata service's thread would otherwise run on, and log, after the test framework
    // has freed its data.
    void cleanupTestCase() { MetadataManager::deleteInstance(); }

    void formHasItsFixedLayout()
    {
        ShownPanel p;
        QVERIFY(p.shown);
        QCOMPARE(p.panel->objectName(), QStringLiteral("Velora__SettingsPanel"));
        // Equal minimum and maximum pin the width, so the group sizes and control positions below
        // do not depend on the size of the host window.
        QCOMPARE(p.panel->minimumWidth(), 413);
        QCOMPARE(p.panel->maximumWidth(), 413);
        QCOMPARE(p.f->cameraStuffGroup->size(), QSize(401, 118));
        QCOMPARE(p.f->lutStuffGroup->size(), QSize(401, 214));
        QCOMPARE(p.f->wheelStuffGroup->size(), QSize(401, 266));
        QCOMPARE(p.f->histogramStuffGroup->size(), QSize(401, 234));
        QCOMPARE(p.f->stockComboBox->count(), 19);
        QCOMPARE(p.f->grainSizeComboBox->currentText(), QStringLiteral("35 mm Full Frame"));
        QCOMPARE(p.f->expAmount->geometry(), QRect(149, 50, 220, 19));
        QCOMPARE(p.f->histogramSlider->geometry(), QRect(21, 175, 358, 19));
        // The profile of the chooser shows in the titles from the start.
        QCOMPARE(p.f->mainTitle->text(), QStringLiteral("Default Default"));
        QCOMPARE(p.f->subTitle->text(), QStringLiteral("OT01"));
        QVERIFY(!p.f->downloadProgressBar->isVisibleTo(p.panel));
        QVERIFY(!p.panel->cameraChooser()->isVisible());
    }

    // A press on a slider, a wheel or the levels sends one about-to-change request and then
    // the values of the drag.
    void pressSendsOneAboutToChangeThenValues_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<int>("dx");
        QTest::addColumn<QString>("aboutToChange");
        QTest::addColumn<QString>("value");
        // A null point means "start at the handle", whose place is worked out later from the shown
        // slider. Controls that are not sliders, and the press on the groove, give their own
        // point.
        const QPoint handle;
        QTest::newRow("exposure") << "expAmount" << handle << 12 << "exposureSliderValueAboutToChange()"
                                  << "exposureSliderValueChanged(float)";
        // With dx 0 the mouse does not move, so the press alone must send both the request and a
        // value.
        QTest::newRow("exposure groove")
            << "expAmount" << QPoint(200, 9) << 0 << "exposureSliderValueAboutToChange()"
            << "exposureSliderValueChanged(float)";
        QTest::newRow("kelvin") << "kelvinAmount" << handle << -12 << "kelvinSliderValueAboutToChange()"
                                << "kelvinSliderValueChanged(float)";
        QTest::newRow("stock") << "lutAmount" << handle << -12 << "stockAmountSliderValueAboutToChange()"
                               << "stockAmountSliderValueChanged(int)";
        QTest::newRow("curve") << "curveAmount" << handle << -12 << "curveAmountSliderValueAboutToChange()"
                               << "curveAmountSliderValueChanged(int)";
        QTest::newRow("grain") << "grainAmount" << handle << 12 << "grainAmountSliderValueAboutToChange()"
                               << "grainAmountSliderValueChanged(int)";
        QTest::newRow("saturation") << "saturationAmount" << handle << 12
                                    << "saturationSliderValueAboutToChange()"
                                    << "saturationSliderValueChanged(float)";
        QTest::newRow("lift") << "liftAmount" << handle << 12 << "liftSliderValueAboutToChange()"
                              << "liftSliderValueChanged(float)";
        QTest::newRow("gamma") << "gammaAmount" << handle << -12 << "gammaSliderValueAboutToChange()"
                               << "gammaSliderValueChanged(float)";
        QTest::newRow("gain") << "gainAmount" << handle << 12 << "gainSliderValueAboutToChange()"
                              << "gainSliderValueChanged(float)";
        QTest::newRow("low wheel") << "wheelLow" << QPoint(58, 58) << 20 << "lowWheelValueAboutToChange()"
                                   << "lowWheelValueChanged(Velora::ColorWheelData)";
        QTest::newRow("mid wheel") << "wheelMid" << QPoint(58, 58) << -20 << "midWheelValueAboutToChange()"
                                   << "midWheelValueChanged(Velora::ColorWheelData)";
        QTest::newRow("high wheel") << "wheelHigh" << QPoint(58, 58) << 20 << "highWheelValueAboutToChange()"
                                    << "highWheelValueChanged(Velora::ColorWheelData)";
        QTest::newRow("levels") << "histogramSlider" << QPoint(179, 10) << -30
                                << "histogramSliderValueAboutToChange()"
                                << "histogramSliderValueChanged(Velora::HistogramSliderData)";
    }
    void pressSendsOneAboutToChangeThenValues()
    {
        QFETCH(QString, control);
        QFETCH(QPoint, from);
        QFETCH(int, dx);
        QFETCH(QString, aboutToChange);
        QFETCH(QString, value);
        ShownPanel p;
        QVERIFY(p.shown);
        auto* widget = p.child<QWidget>(control.toLatin1().constData());
        QVERIFY(widget);
        auto* slider = qobject_cast<QSlider*>(widget);
        // Rows without a point name sliders, so slider is not null here.
        if (from.isNull())
            from = handleCentre(slider);
        WindowMouse mouse(widget);
        mouse.press(from);
        // Moves in three steps as a real drag does: 12 px goes through 4, 8 and 12, and 20 px
        // through 6, 13 and 20. Several moves are needed to show that the request is not repeated
        // with every value.
        for (int step = 1; step <= 3; ++step)
            mouse.move(from + QPoint(dx * step / 3, 0));
        mouse.release(from + QPoint(dx, 0));

        const QStringList sent = p.sent();
        QVERIFY2(sent.size() >= 2, qPrintable(sent.join(QLatin1Char(' '))));
        QCOMPARE(sent.first(), nameOf(aboutToChange));
        QCOMPARE(sent.count(nameOf(aboutToChange)), 1);
        // Together with the two checks above this fixes the whole record: one request in front and
        // nothing but values after it. An undo step taken later would already contain part of the
        // drag.
        QCOMPARE(sent.count(nameOf(value)), sent.size() - 1);
        if (control == QLatin1String("expAmount")) {
            // The request carries the slider's position / 10000.
            QSignalSpy exposure(p.panel, &SettingsPanel::exposureSliderValueChanged);
            slider->setValue(150);
            QCOMPARE(exposure.last().first().toFloat(), 0.015f);
        }
    }

    // A typed value is one undo step: its about-to-change request goes first, then the value as
    // typed (0.29 is 0.2899... in binary and still lands on step 29); a value the slider already
    // shows sends nothing.
    void typedValuesAreOneStep_data()
    {
        // Columns: the box to type in, the text, the slider that must follow, its expected
        // position, and the signal with the value it carries. A row that names no signal expects
        // silence from the panel.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("sent");
        QTest::addColumn<QString>("aboutToChange");
        QTest::newRow("saturation") << "saturationDisplay"
                                    << "0.29"
                                    << "saturationAmount" << 29 << "saturationSliderValueChanged(float)"
                                    << double(0.29f) << "saturationSliderValueAboutToChange()";
        QTest::newRow("exposure") << "expDisplay"
                                  << "-0.75"
                                  << "expAmount" << -7500 << "exposureSliderValueChanged(float)"
                                  << double(-0.75f) << "exposureSliderValueAboutToChange()";
        QTest::newRow("exposure 1.13") << "expDisplay"
                                       << "1.13"
                                       << "expAmount" << 11300 << "exposureSliderValueChanged(float)"
                                       << double(1.13f) << "exposureSliderValueAboutToChange()";
        // Read-only: the slider sets the temperature.
        QTest::newRow("temperature") << "kelvinDisplay"
                                     << "3200"
                                     << "kelvinAmount" << 5600 << "" << 0.0 << "";
        QTest::newRow("stock") << "lutDisplay"
                               << "40"
                               << "lutAmount" << 40 << "stockAmountSliderValueChanged(int)" << 40.0
                               << "stockAmountSliderValueAboutToChange()";
        QTest::newRow("curve") << "curveDisplay"
                               << "30"
                               << "curveAmount" << 30 << "curveAmountSliderValueChanged(int)" << 30.0
                               << "curveAmountSliderValueAboutToChange()";
        QTest::newRow("grain") << "grainDisplay"
                               << "150"
                               << "grainAmount" << 150 << "grainAmountSliderValueChanged(int)" << 150.0
                               << "grainAmountSliderValueAboutToChange()";
        QTest::newRow("the value shown") << "grainDisplay"
                                         << "100"
                                         << "grainAmount" << 100 << "" << 0.0 << "";
    }
    void typedValuesAreOneStep()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, slider);
        QFETCH(int, position);
        QFETCH(QString, value);
        QFETCH(double, sent);
        QFETCH(QString, aboutToChange);
        ShownPanel p;
        QVERIFY(p.shown);
        auto* spinBox = p.child<QAbstractSpinBox>(box.toLatin1().constData());
        // Set up before the typing, so that the value signal cannot be missed; the rows that
        // expect no signal get no spy.
        std::unique_ptr<QSignalSpy> spy(value.isEmpty() ? nullptr : spyOn(p.panel, value));
        spinBox->setFocus();
        // Selecting the old text makes the typed characters replace it instead of being inserted
        // into it.
        spinBox->selectAll();
        QTest::keyClicks(spinBox, text);
        QTest::keyClick(spinBox, Qt::Key_Enter);
        QCOMPARE(p.child<QSlider>(slider.toLatin1().constData())->value(), position);
        const QStringList names = p.sent();
        if (value.isEmpty()) {
            QCOMPARE(names, QStringList());
            return;
        }
        QVERIFY(!spy->isEmpty());
        // The expected values went through float in the data rows because the signal carries a
        // float: double(0.29f) differs from 0.29 by more than the comparison allows.
        QCOMPARE(spy->last().first().toDouble(), sent);
        // Exactly two signals, although "40" passes through "4" while it is typed. The slider
        // moving along with the box must not send a second value either.
        QCOMPARE(names, (QStringList{nameOf(aboutToChange), nameOf(value)}));
    }

    // The arrows lie over the stock box's right end and step through the stocks round the ends.
    void stockArrowsStepRound_data()
    {
        QTest::addColumn<QString>("startCode");
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("sentCode");
        // Both points are in the coordinates of lutStuffGroup, which is also the widget that is
        // clicked.
        const QPoint dec(338, 29); // inside the stock box too
        const QPoint inc(374, 29);
        QTest::newRow("last to first") << "Polaroid"
                                       << "incStockIndex" << inc << "KD 5207 Vis3"
                                       << "5207";
        QTest::newRow("first to last") << "5207"
                                       << "decStockIndex" << dec << "Plrd 600"
                                       << "Polaroid";
        QTest::newRow("next") << "FujiNeopan"
                              << "incStockIndex" << inc << "IL D400"
                              << "IlfordDelta400";
        QTest::newRow("previous") << "IlfordDelta400"
                                  << "decStockIndex" << dec << "FJ Neo"
                                  << "FujiNeopan";
    }
    void stockArrowsStepRound()
    {
        QFETCH(QString, startCode);
        QFETCH(QString, arrow);
        QFETCH(QPoint, at);
        QFETCH(QString, shownName);
        QFETCH(QString, sentCode);
        ShownPanel p;
        QVERIFY(p.shown);
        p.panel->selectStock(startCode);
        QVERIFY(p.sent().isEmpty());
        // The arrow overlaps the stock box, so this makes sure the arrow is on top at that point.
        // Otherwise the click would open the list instead of stepping.
        QCOMPARE(p.f->lutStuffGroup->childAt(at), p.child<QWidget>(arrow.toLatin1().constData()));
        QSignalSpy stock(p.panel, &SettingsPanel::stockTypeComboValueChanged);
        WindowMouse(p.f->lutStuffGroup).click(at);
        QCOMPARE(p.f->stockComboBox->currentText(), shownName);
        QCOMPARE(stock.size(), 1);
        // The signal carries the stock's code, not the name shown in the box; the two differ, as
        // "5207" and "KD 5207 Vis3" do.
        QCOMPARE(stock.first().first().toString(), sentCode);
        QCOMPARE(p.sent(), QStringList{QStringLiteral("stockTypeComboValueChanged")});
        // The closing bracket belongs to the search text, so a longer code that merely begins with
        // this one would not pass.
        QVERIFY(p.f->lutStuffGroup->styleSheet().contains(QStringLiteral("stock_bg_") + sentCode +
                                                          QLatin1Char(')')));
    }

    // An unknown code shows the default stock, with that stock's background.
    void unknownStockShowsTheDefault()
    {
        ShownPanel p;
        QVERIFY(p.shown);
        // Starts once from the default stock and once from another, so the fallback is seen both
        // when nothing has to change and when the box and the background both do.
        for (const QString& code : {QStringLiteral("5207"), QStringLiteral("FujiNeopan")}) {
            p.panel->selectStock(code);
            p.panel->selectStock(QStringLiteral("nope"));
            QCOMPARE(p.f->stockComboBox->currentText(), QStringLiteral("KD 5207 Vis3"));
            QVERIFY(p.f->lutStuffGroup->styleSheet().contains(QStringLiteral("stock_bg_5207)")));
        }
        QVERIFY(p.sent().isEmpty());
    }

    void curveSliderFollowsStockAmount_data()
    {
        QTest::addColumn<int>("amount");
        QTest::addColumn<int>("width");
        // The width grows in a straight line from 35 to 159 px, that is 35 + 124 * amount / 100:
        // an amount of 50 gives 35 + 62 = 97.
        QTest::newRow("none") << 0 << 35;
        QTest::newRow("half") << 50 << 97;
        QTest::newRow("full") << 100 << 159;
    }
    void curveSliderFollowsStockAmount()
    {
        QFETCH(int, amount);
        QFETCH(int, width);
        ShownPanel p;
        QVERIFY(p.shown);
        // Goes to a different amount first, so that the second call is a real change whatever the
        // panel showed at the start.
        p.panel->showStockAmount(amount == 100 ? 10 : 100);
        p.panel->showStockAmount(amount);
        QCOMPARE(p.f->curveAmount->width(), width);
        QCOMPARE(p.f->curveAmount->x(), 222);
        QVERIFY(p.sent().isEmpty());
    }

    void cameraResetSendsWhatDiffers_data()
    {
        QTest::addColumn<float>("exposure");
        QTest::addColumn<float>("kelvin");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("defaults") << 0.0f << 5600.0f << QStringList();
        QTest::newRow("exposure") << 0.5f << 5600.0f << QStringList{"exposureSliderValueChanged"};
        QTest::newRow("kelvin") << 0.0f << 3200.0f << QStringList{"kelvinSliderValueChanged"};
        QTest::newRow("both") << -1.2f << 9000.0f
                              << QStringList{"exposureSliderValueChanged", "kelvinSliderValueChanged"};
    }
    void cameraResetSendsWhatDiffers()
    {
        QFETCH(float, exposure);
        QFETCH(float, kelvin);
        QFETCH(QStringList, sent);
        ShownPanel p;
        QVERIFY(p.shown);
        p.panel->showExposure(exposure);
        p.panel->showKelvin(kelvin);
        QSignalSpy exposures(p.panel, &SettingsPanel::exposureSliderValueChanged);
        QSignalSpy kelvins(p.panel, &SettingsPanel::kelvinSliderValueChanged);
        clickButton(p.f->resetCameraButton);
        // Compares the complete record, which also proves that showExposure() and showKelvin()
        // sent nothing and that the reset sends no about-to-change request. When both values
        // differ, exposure comes first.
        QCOMPARE(p.sent(), sent);
        if (!exposures.isEmpty())
            QCOMPARE(exposures.first().first().toFloat(), 0.0f);
        if (!kelvins.isEmpty())
            QCOMPARE(kelvins.first().first().toFloat(), 5600.0f);
    }

    // AFTER clicked while checked goes to BEFORE, as the form's connection makes it.
    void beforeAndAfterSwitchTheHistogram()
    {
        ShownPanel p;
        QVERIFY(p.shown);
        QSignalSpy preLevel(p.panel, &SettingsPanel::histogramPreLevel);
        struct Click
        {
            QPushButton* button;
            // The state expected after the click, which is also the value the signal must carry.
            bool before;
        };
        const QVector<Click> clicks = {{p.f->beforeLevelButton, true},
                                       {p.f->afterLevelButton, false},
                                       {p.f->afterLevelButton, true},
                                       {p.f->beforeLevelButton, false}};
        // The four clicks build on each other. The second and third both hit AFTER: the first of
        // them selects it, the next finds it checked and goes back to BEFORE. The last one does
        // the same from BEFORE.
        for (const Click& click : clicks) {
            preLevel.clear();
            clickButton(click.button);
            QCOMPARE(p.f->beforeLevelButton->isChecked(), click.before);
            QCOMPARE(p.f->afterLevelButton->isChecked(), !click.before);
            // Two buttons change with each click, yet one signal may go out, or the histogram
            // would be switched twice.
            QCOMPARE(preLevel.size(), 1);
            QCOMPARE(preLevel.first().first().toBool(), click.before);
        }
        QCOMPARE(p.sent().count(QStringLiteral("histogramPreLevel")), p.sent().size());
    }

    // A wheel's reset sends 1.0 for its slider, also when the slider already shows 100.
    void wheelResetSendsItsSliderValue_data()
    {
        QTest::addColumn<QString>("wheel");
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("sliderSignal");
        QTest::addColumn<QString>("wheelSignal");
        QTest::newRow("lift moved") << "wheelLow"
                                    << "liftAmount" << 130 << "liftSliderValueChanged"
                                    << "lowWheelValueChanged";
        // QSlider reports nothing when it is set to the value it already has, so at 100 the signal
        // cannot come from the slider changing. This row and the gamma one cover that case.
        QTest::newRow("lift at 100") << "wheelLow"
                                     << "liftAmount" << 100 << "liftSliderValueChanged"
                                     << "lowWheelValueChanged";
        QTest::newRow("gamma at 100") << "wheelMid"
                                      << "gammaAmount" << 100 << "gammaSliderValueChanged"
                                      << "midWheelValueChanged";
        QTest::newRow("gain moved") << "wheelHigh"
                                    << "gainAmount" << 60 << "gainSliderValueChanged"
                                    << "highWheelValueChanged";
    }
    void wheelResetSendsItsSliderValue()
    {
        QFETCH(QString, wheel);
        QFETCH(QString, slider);
        QFETCH(int, before);
        QFETCH(QString, sliderSignal);
        QFETCH(QString, wheelSignal);
        ShownPanel p;
        QVERIFY(p.shown);
        auto* wheelWidget = p.child<VLColorWheel>(wheel.toLatin1().constData());
        auto* sliderWidget = p.child<QSlider>(slider.toLatin1().constData());
        {
            // Brings the controls to their starting state without a trace in the record. The block
            // is on the panel alone and ends with the scope, before the click that is tested.
            const QSignalBlocker blocker(p.panel);
            sliderWidget->setValue(before);
            wheelWidget->setData(ColorWheelData{0.5, 1.0});
        }
        std::unique_ptr<QSignalSpy> values(spyOn(p.panel, sliderSignal + QStringLiteral("(float)")));
        std::unique_ptr<QSignalSpy> wheels(
            spyOn(p.panel, wheelSignal + QStringLiteral("(Velora::ColorWheelData)")));
        WindowMouse mouse(wheelWidget);
        // This corner of the wheel resets it: a press and release here, without a drag, take the
        // data back to {0.0, 0.0}.
        mouse.press(QPoint(10, 106));
        mouse.release(QPoint(10, 106));
        // The slider's value goes before the wheel's, and there is no about-to-change request in
        // between or in front.
        QCOMPARE(p.sent(), (QStringList{sliderSignal, wheelSignal}));
        QCOMPARE(sliderWidget->value(), 100);
        QCOMPARE(values->first().first().toFloat(), 1.0f);
        QCOMPARE(wheels->first().first().value<ColorWheelData>(), (ColorWheelData{0.0, 0.0}));
    }

    // The Controller's refresh of a clip with a grade of its own changes every control and
    // sends nothing back.
    void refreshFromTheControllerSendsNothing()
    {
        ShotListClips clips;
        RunningSystem system;
        system.addCurrentClip(clips, 0);
        ShownPanel p;
        QVERIFY(p.shown);
        p.panel->setController(system.controller());
        Controller* controller = system.controller();
        // The panel is the context object, so the slot runs in the panel's thread and the
        // connection ends with the panel. The settings belong to the Model, hence the read lock
        // for as long as they are copied into the controls. p is declared after system and
        // therefore goes first.
        connect(controller, &Controller::viewShouldUpdate, p.panel, [&](ClipSettings* settings) {
            const ModelReadLock lock(controller);
            p.panel->updateViewSettings(settings);
        });

        SequenceItem* clip = clips.newClip(1);
        ClipSettings* s = clip->getSettings();
        // Values are chosen away from what a fresh panel shows, so a control that the refresh
        // forgets keeps its old value and is found by the checks below.
        s->setSourceType(TestInstallation::LutProfile);
        s->setExposure(0.0105f);
        s->setKelvin(3200.0f);
        s->setStockName(QStringLiteral("FujiNeopan"));
        s->setStockLUTAmount(40);
        s->setStockCurveAmount(70);
        s->setGrainScaleName(QStringLiteral("Super 16"));
        s->setGrainAmount(150);
        s->setLow({0.5, 1.0});
        s->setMid({0.25, 2.0});
        s->setHigh({1.0, -1.0});
        s->setLift(1.05f);
        s->setGamma(0.9f);
        s->setGain(1.2f);
        s->setSaturation(0.29f);
        s->setHistogramSliderData({0.1f, 0.4f, 0.9f});
        // Taken before the clip is handed over, while this test alone is using it.
        const QByteArray id = clip->getUuid().toByteArray();
        QSignalSpy refreshed(controller, &Controller::viewShouldUpdate);
        controller->sequenceItemToBeAddedToShotList(clip);
        controller->shotToBeSelectedForPlayback(id);
        QVERIFY(refreshed.wait(ModelAnswerMs));

        const Ui::SettingsPanel* f = p.f;
        QCOMPARE(p.panel->cameraChooser()->currentProfile(), uint(TestInstallation::LutProfile));
        QCOMPARE(f->mainTitle->text(), QStringLiteral("LX-2"));
        QCOMPARE(f->subTitle->text(), QStringLiteral("Log"));
        // The nearest step: 0.0105f * 10000 is 104.99999.
        QCOMPARE(f->expAmount->value(), 105);
        // The box has two decimals, so 0.0105 shows as 0.01 although the slider keeps the finer
        // step of 105.
        QCOMPARE(f->expDisplay->value(), 0.01);
        QCOMPARE(f->kelvinAmount->value(), 3200);
        QCOMPARE(f->kelvinDisplay->value(), 3200);
        QCOMPARE(f->stockComboBox->currentText(), QStringLiteral("FJ Neo"));
        QVERIFY(f->lutStuffGroup->styleSheet().contains(QStringLiteral("stock_bg_FujiNeopan")));
        QCOMPARE(f->lutAmount->value(), 40);
        QCOMPARE(f->lutDisplay->value(), 40);
        // The same straight line as in curveSliderFollowsStockAmount: 35 + 124 * 40 / 100 = 84.6,
        // cut to 84.
        QCOMPARE(f->curveAmount->width(), 84);
        QCOMPARE(f->curveAmount->value(), 70);
        QCOMPARE(f->curveDisplay->value(), 70);
        QCOMPARE(f->grainSizeComboBox->currentText(), QStringLiteral("Super 16"));
        QCOMPARE(f->grainAmount->value(), 150);
        QCOMPARE(f->grainDisplay->value(), 150);
        QCOMPARE(f->wheelLow->data(), (ColorWheelData{0.5, 1.0}));
        QCOMPARE(f->wheelMid->data(), (ColorWheelData{0.25, 2.0}));
        QCOMPARE(f->wheelHigh->data(), (ColorWheelData{1.0, -1.0}));
        QCOMPARE(f->liftAmount->value(), 105);
        QCOMPARE(f->gammaAmount->value(), 90);
        QCOMPARE(f->gainAmount->value(), 120);
        QCOMPARE(f->saturationAmount->value(), 29);
        QCOMPARE(f->saturationDisplay->value(), 0.29);
        QCOMPARE(f->histogramSlider->values(), (HistogramSliderData{0.1f, 0.4f, 0.9f}));
        // The three boxes show the levels in percent: 0.1, 0.4 and 0.9 become 10, 40 and 90.
        QCOMPARE(f->blackDisplay->value(), 10);
        QCOMPARE(f->midDisplay->value(), 40);
        QCOMPARE(f->whiteDisplay->value(), 90);
        QCOMPARE(p.sent(), QStringList());
        // A refresh that mutes the panel while it works must lift the mute again, or the next user
        // action would be lost.
        QVERIFY(!p.panel->signalsBlocked());
    }

    // Each control of the panel changes its own setting of the current clip through the
    // Controller, and no other: a row per connection the panel makes.
    void eachControlChangesItsOwnSetting_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("field");
        // Sliders are set to a value; wheels and levels are dragged by dx from a point.
        QTest::newRow("exposure") << "expAmount" << 150 << "exposure";
        QTest::newRow("kelvin") << "kelvinAmount" << 4300 << "kelvin";
        QTest::newRow("stock amount") << "lutAmount" << 37 << "stock amount";
        QTest::newRow("curve amount") << "curveAmount" << 41 << "curve amount";
        QTest::newRow("grain amount") << "grainAmount" << 23 << "grain amount";
        QTest::newRow("saturation") << "saturationAmount" << 140 << "saturation";
        QTest::newRow("lift") << "liftAmount" << 115 << "lift";
        QTest::newRow("gamma") << "gammaAmount" << 135 << "gamma";
        QTest::newRow("gain") << "gainAmount" << 85 << "gain";
        QTest::newRow("low wheel") << "wheelLow" << 20 << "low wheel";
        QTest::newRow("mid wheel") << "wheelMid" << -20 << "mid wheel";
        QTest::newRow("high wheel") << "wheelHigh" << 20 << "high wheel";
        QTest::newRow("levels") << "histogramSlider" << -30 << "levels";
    }
    void eachControlChangesItsOwnSetting()
    {
        QFETCH(QString, control);
        QFETCH(int, value);
        QFETCH(QString, field);
        ShotListClips clips;
        RunningSystem system;
        system.addCurrentClip(clips, 0);
        ShownPanel p;
        QVERIFY(p.shown);
        Controller* controller = system.controller();
        p.panel->setController(controller);
        // Takes a snapshot of the current clip's settings as text, under the lock because the
        // Model may be changing them. Calling it before and after lets one comparison cover every
        // field it lists.
        const auto fields = [&] {
            const ModelReadLock lock(controller);
            return gradingFields(*system.model()->currentItem()->getSettings());
        };
        const QStringList before = fields();

        auto* widget = p.child<QWidget>(control.toLatin1().constData());
        QVERIFY(widget);
        if (auto* slider = qobject_cast<QSlider*>(widget)) {
            // Setting a slider to the value it has sends nothing, and the wait below would run
            // out. This check names the cause when a default moves onto a row's value.
            QVERIFY(slider->value() != value);
            slider->setValue(value);
        } else {
            // The levels slider is 358 px wide, so 179 is its middle; the wheels are taken at the
            // same point as in the drag test above.
            const QPoint from =
                control == QLatin1String("histogramSlider") ? QPoint(179, 10) : QPoint(58, 58);
            WindowMouse mouse(widget);
            mouse.press(from);
            for (int step = 1; step <= 3; ++step)
                mouse.move(from + QPoint(value * step / 3, 0));
            mouse.release(from + QPoint(value, 0));
        }
        QVERIFY2(waitFor([&] { return fields() != before; }, ModelAnswerMs),
                 waited("fields() != before", ModelAnswerMs));
        // Whatever else was queued behind it has run too.
        QSignalSpy echo(controller, &Controller::currentPositionChanged);
        // Requests are worked off in order, so once the answer to this harmless one arrives, those
        // sent earlier are done. Without it a second, wrong field could change just after the
        // snapshot and go unseen.
        controller->positionChangedFromUI(1);
        QVERIFY(echo.wait(ModelAnswerMs));
        QCOMPARE(changedFields(before, fields()), QStringList{field});
    }

    // A slider position sent to the Model comes back as that position.
    void sliderPositionSurvivesTheModelsAnswer_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("position");
        // The floats for these three positions lie just below the decimal value: 105 becomes
        // 0.0105f, and times 10000 that is 104.99999. Cutting instead of rounding on the way back
        // would move the slider to 104.
        QTest::newRow("exposure") << "expAmount" << 105;
        QTest::newRow("lift") << "liftAmount" << 105;
        QTest::newRow("saturation") << "saturationAmount" << 57;
    }
    void sliderPositionSurvivesTheModelsAnswer()
    {
        QFETCH(QString, slider);
        QFETCH(int, position);
        ShotListClips clips;
        RunningSystem system;
        system.addCurrentClip(clips, 0);
        ShownPanel p;
        QVERIFY(p.shown);
        Controller* controller = system.controller();
        p.panel->setController(controller);
        connect(controller, &Controller::exposureAmountShouldRefresh, p.panel, &SettingsPanel::showExposure);
        connect(controller, &Controller::liftAmountShouldRefresh, p.panel, &SettingsPanel::showLift);
        connect(controller, &Controller::saturationAmountShouldRefresh, p.panel,
                &SettingsPanel::showSaturation);
        QSignalSpy exposure(controller, &Controller::exposureAmountShouldRefresh);
        QSignalSpy lift(controller, &Controller::liftAmountShouldRefresh);
        QSignalSpy saturation(controller, &Controller::saturationAmountShouldRefresh);
        auto* sliderWidget = p.child<QSlider>(slider.toLatin1().constData());
        sliderWidget->setValue(position);
        // The sum being exactly 1 means that one setting answered, once. A panel that sent the
        // answer back as a new change would keep the value circling.
        QVERIFY2(
            waitFor([&] { return exposure.size() + lift.size() + saturation.size() == 1; }, ModelAnswerMs),
            waited("exposure.size() + lift.size() + saturation.size() == 1", ModelAnswerMs));
        QCOMPARE(sliderWidget->value(), position);
    }

    void changeCameraCoversTheGroupsUntilTheChooserCloses_data()
    {
        QTest::addColumn<uint>("pick");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("mainTitle");
        // Cancel picks the same profile as the other rows but must drop it: no signal, and the old
        // title stays.
        QTest::newRow("cancel") << uint(TestInstallation::LutProfile) << "cancelButton" << QStringList()
                                << "Default Default";
        QTest::newRow("apply") << uint(TestInstallation::LutProfile) << "applyButton"
                               << QStringList{"sourceTypeComboValueChanged"} << "LX-2";
        QTest::newRow("apply to all") << uint(TestInstallation::LutProfile) << "applyToAllButton"
                                      << QStringList{"sourceTypeComboValueChangedForAll"} << "LX-2";
    }
    void changeCameraCoversTheGroupsUntilTheChooserCloses()
    {
        QFETCH(uint, pick);
        QFETCH(QString, button);
        QFETCH(QStringList, sent);
        QFETCH(QString, mainTitle);
        ShownPanel p;
        QVERIFY(p.shown);
        CameraChooserWidget* chooser = p.panel->cameraChooser();
        clickButton(p.f->changeCameraButton);
        QVERIFY(QTest::qWaitForWindowExposed(chooser));
        // The chooser opens over the top left corner of the scrolled contents, compared in global
        // coordinates because it is a window of its own.
        QCOMPARE(chooser->pos(), p.f->scrollAreaWidgetContents->mapToGlobal(QPoint(0, 0)));
        const QList<QGroupBox*> groups = {p.f->cameraStuffGroup, p.f->lutStuffGroup, p.f->wheelStuffGroup,
                                          p.f->histogramStuffGroup};
        // Each group is disabled and has one overlay of its own, as large as the group. Disabling
        // also keeps the keyboard from reaching controls that the overlay merely hides.
        for (QGroupBox* group : groups) {
            QVERIFY(!group->isEnabled());
            const QList<LoadingOverlay*> overlays = group->findChildren<LoadingOverlay*>();
            QCOMPARE(overlays.size(), 1);
            QVERIFY(overlays.first()->isVisible());
            QCOMPARE(overlays.first()->size(), group->size());
        }
        pickProfile(chooser, pick);
        clickButton(chooser->findChild<QPushButton*>(button));
        QVERIFY(!chooser->isVisible());
        for (QGroupBox* group : groups) {
            QVERIFY(group->isEnabled());
            // The overlays have to be gone, not just hidden. Leftovers would pile up with every
            // opening of the chooser, and the check for exactly one above would fail the second
            // time.
            QVERIFY(group->findChildren<LoadingOverlay*>().isEmpty());
        }
        QCOMPARE(p.sent(), sent);
        QCOMPARE(p.f->mainTitle->text(), mainTitle);
    }

    // Without an address for the chosen mirror nothing is requested, so there is no progress to
    // show and the panel comes back as it was.
    void downloadWithoutAddressShowsNoProgress()
    {
        ShownPanel p;
        QVERIFY(p.shown);
        askForDownload(p.panel, TestInstallation::UninstalledProfile);
        // Checked right after the dialog is answered, without waiting: the panel must not enter
        // the download state even for a moment that a later check would miss.
        QVERIFY(!showsDownload(p.panel));
        QVERIFY(p.f->changeCameraButton->isVisibleTo(p.panel));
        QVERIFY(p.f->cameraStuffGroup->isEnabled());
        QVERIFY(p.panel->findChildren<LoadingOverlay*>().isEmpty());
        QCOMPARE(p.sent(), QStringList());
    }

    // A download shows its progress until it is cancelled, or until it is installed and the
    // notice, shown over the covered groups, is closed.
    void downloadShowsProgressUntilCancelledOrInstalled()
    {
        LocalHttpServer server;
        QVERIFY(server.start());
        const QString mirrorKey = QLatin1String(SettingsKeys::Mirrors[0]);
        // Points the first mirror, the one askForDownload() accepts, to the local server. It has
        // to be set before the download is asked for.
        UserSettings().setValue(mirrorKey, server.baseAddress() + QStringLiteral("/us/Profile/"));
        const QString path = QStringLiteral("/us/Profile/LM02.zip");
        // The folder inside the archive has the profile's name, and its file is looked for under
        // Profiles/LM02 at the end.
        const QByteArray archive =
            zipOf({{QStringLiteral("LM02/LM02_5207.tin"), QByteArrayLiteral("transform")}});
        server.setResponse(path, {200, archive, {}, true, false});
        ShownPanel p;
        QVERIFY(p.shown);

        askForDownload(p.panel, TestInstallation::UninstalledProfile);
        QVERIFY(showsDownload(p.panel));
        // Waits until the request has really reached the server, so that the cancel stops a
        // transfer under way and not one still to be started.
        QVERIFY2(waitFor([&] { return server.requests() == QStringList{path}; }, ModelAnswerMs),
                 waited("server.requests() == QStringList{path}", ModelAnswerMs));
        clickButton(p.f->cancelDownloadButton);
        QVERIFY(!showsDownload(p.panel));

        server.setResponse(path, {200, archive, {}, false, false});
        // -1 means that the notice has not been shown. The number is counted while the notice is
        // open, as the overlays go when it closes, and 4 stands for one on each group.
        int overlaysWithNotice = -1;
        // Prepared before the second download starts, since the notice appears by itself whenever
        // the installation is finished, during one of the waits below.
        answerWhenShown<DownloadFinishedWidget>([&](DownloadFinishedWidget* notice) {
            overlaysWithNotice = p.panel->findChildren<LoadingOverlay*>().size();
            clickButton(notice->findChild<QPushButton*>(QStringLiteral("applyButton")));
        });
        askForDownload(p.panel, TestInstallation::UninstalledProfile);
        QVERIFY2(waitFor([&] { return overlaysWithNotice == 4; }, ModelAnswerMs),
                 waited("overlaysWithNotice == 4", ModelAnswerMs));
        QVERIFY2(waitFor([&] { return !showsDownload(p.panel); }, ModelAnswerMs),
                 waited("!showsDownload(p.panel)", ModelAnswerMs));
        QVERIFY(p.panel->findChildren<LoadingOverlay*>().isEmpty());
        QVERIFY(p.f->cameraStuffGroup->isEnabled());
        // dataRootPath() hands over a QString on the heap, which the smart pointer deletes.
        std::unique_ptr<QString> root(FilmStockHelper::instance()->dataRootPath());
        QVERIFY(root);
        const QString folder = *root + QStringLiteral("/Profiles/LM02");
        QVERIFY(QFile::exists(folder + QStringLiteral("/LM02_5207.tin")));
        // Installing a profile does not select it: no source type goes out for the current clip.
        QCOMPARE(p.sent(), QStringList());
        // Puts the starting state back. The profile must count as not installed, and the mirror
        // must have no address, for the other download test and for the next run.
        QDir(folder).removeRecursively();
        UserSettings().remove(mirrorKey);
    }

    void headerButtonsSendTheirRequests()
    {
        QWidget host;
        auto* header = new SettingsPanelHeaderWidget;
        QVERIFY(showInWindow(host, header, QSize(480, 100)));
        QCOMPARE(header->size(), QSize(401, 39));
        auto* save = header->findChild<QPushButton*>(QStringLiteral("savePresetButton"));
        auto* reset = header->findChild<QPushButton*>(QStringLiteral("resetAllButton"));
        QCOMPARE(save->text(), QStringLiteral("SAVE AS PRESET"));
        QCOMPARE(reset->size(), QSize(105, 27));
        QSignalSpy saves(header, &SettingsPanelHeaderWidget::saveCurrentSettings);
        QSignalSpy resets(header, &SettingsPanelHeaderWidget::resetAllSettings);
        clickButton(save);
        QCOMPARE(saves.size(), 1);
        // Each click is checked against both spies, so buttons wired to the wrong signal, or to
        // both, are found.
        QCOMPARE(resets.size(), 0);
        clickButton(reset);
        QCOMPARE(resets.size(), 1);
        QCOMPARE(saves.size(), 1);
    }
};

// Creates the QApplication that widgets need before the first test function runs. The moc output
// is included below because the test class is declared in a source file, not in a header.
QTEST_MAIN(TestSettingsPanel)
#include "tst_settingspanel.moc"
