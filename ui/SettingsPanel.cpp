/*
 * Shows a clip's grading settings on sliders, number boxes, wheels and combo boxes, and turns what
 * the user does to them into signals for a Controller. A typed number moves its slider, and the
 * slider's handler sends the value, so both routes end in the same signal. Presses and typed
 * changes first send an about-to-change signal. In the other direction updateViewSettings and the
 * show methods set the controls while the panel's own signals are blocked, so that showing a value
 * never sends it back. setController has to be called before any request can reach the Controller.
 */
#include "ui/SettingsPanel.h"

#include "film/CameraListHelper.h"
#include "film/FilmStockHelper.h"
#include "model/Controller.h"
#include "presets/CameraChooserWidget.h"
#include "records/ClipSettings.h"
#include "records/WidgetImages.h"
#include "ui/CameraProfileHost.h"
#include "ui/NumberBoxCommit.h"
#include "ui/StyledPainting.h"
#include "ui_SettingsPanel.h"

#include <QSignalBlocker>
#include <QtDebug>

#include <cmath>

namespace Velora {

namespace {

// The colour temperature that the camera reset asks for, beside an exposure of 0.
constexpr int DefaultKelvin = 5600;

// Slider steps per unit of a setting: the exposure's -1.5..1.5 on -15000..15000, and saturation,
// lift, gamma and gain on hundredths.
constexpr double ExposureSteps = 10000.0;
constexpr double HundredthSteps = 100.0;
// The stock, curve and grain amounts are percentages.
constexpr double Percent = 100.0;
// The curve slider is as long as the stock's share of the grade: the shortest length, at a
// stock amount of 0, and what 100 adds to it.
constexpr double CurveSliderShortest = 35.0;
constexpr double CurveSliderGrowth = 124.0;

// Sets a slider and the number box beside it. The box is set with its own signals blocked:
// its change handler would move the slider to the box's rounded two-decimal value. A box the
// user is typing into is left alone; the value typed is taken when it is committed.
void showInSliderAndBox(QAbstractSlider* slider, QAbstractSpinBox* box, int sliderValue, double boxValue)
{
    // Only the box is skipped while it is being typed into; the slider below still follows the
    // value.
    if (!NumberBoxCommit::isBeingTyped(box)) {
        const QSignalBlocker blocker(box);
        // The whole-number boxes lose nothing by the cast to int, because their callers pass whole
        // amounts or an already rounded kelvin value.
        if (auto* doubleBox = qobject_cast<QDoubleSpinBox*>(box))
            doubleBox->setValue(boxValue);
        else if (auto* intBox = qobject_cast<QSpinBox*>(box))
            intBox->setValue(int(boxValue));
    }
    // The slider keeps its signals, so a changed value still runs its moved handler. The callers
    // block the panel's signals instead, which stops the handler's emit but not the rest of its
    // work. An unchanged value runs nothing.
    slider->setValue(sliderValue);
}

// The nearest slider step of a setting: truncation would put a slider dragged to 105 back at 104
// when the model answers 1.05.
int nearestStep(double value, double steps)
{
    // lround rounds halves away from zero, so negative exposures are treated as the mirror image
    // of positive ones.
    return int(std::lround(value * steps));
}

// The slider step a typed value falls on, truncated toward zero. A typed 0.29 is 0.28999... in
// binary: the slack lets it land on step 29, as typed, and not on 28.
int typedStep(double value, double steps)
{
    // For a typed 0.29 and 100 steps this is 28.999999999999996, which a bare cast would turn into
    // 28.
    const double scaled = value * steps;
    constexpr double slack = 1e-6;
    // The cast drops the fraction toward zero, so the slack has to push away from zero on either
    // side: -0.29 becomes -29.000001 and then -29. It is a millionth of a step, so a true 28.5
    // still gives 28.
    return int(scaled < 0.0 ? scaled - slack : scaled + slack);
}

// A wheel's reset sends its lift, gamma or gain value even when the slider already sits there.
void resetSlider(QAbstractSlider* slider, int value)
{
    // Qt's setValue emits nothing when the value stays the same, so in that case valueChanged is
    // emitted by hand to run the moved handler.
    if (slider->value() != value)
        slider->setValue(value);
    else
        emit slider->valueChanged(value);
}

} // namespace

// The order matters: setupUi creates the controls that everything after it uses, and the camera
// catalogue is loaded before the first profile is looked up in it.
SettingsPanel::SettingsPanel(QWidget* parent) : QWidget(parent), m_form(std::make_unique<Ui::SettingsPanel>())
{
    registerWidgetImages();
    m_form->setupUi(this);
    // The arrows overlap the stock box's right end; they must stay on top to be seen and hit.
    m_form->decStockIndex->raise();
    m_form->incStockIndex->raise();

    CameraListHelper* catalogue = CameraListHelper::instance();
    // The catalogue is a shared instance and is loaded only if nobody has done so yet. A failed
    // load is logged and the panel is still built; a profile that can't be found then leaves the
    // titles as the form has them.
    if (!catalogue->isLoaded() && !catalogue->load())
        qDebug() << "Can't populate the list";

    m_cameraHost = std::make_unique<CameraProfileHost>(this, m_form.get());
    CameraChooserWidget* chooser = m_cameraHost->chooser();
    // Called by hand to fill the titles for the profile the chooser starts with. No Controller is
    // connected yet, so it gets no request from this.
    sourceTypeChanged(chooser->currentProfile());
    connect(chooser, &CameraChooserWidget::profileChanged, this, &SettingsPanel::sourceTypeChanged);
    connect(chooser, &CameraChooserWidget::profileAppliedToAll, this, &SettingsPanel::sourceTypeChangedToAll);
    connect(chooser, &CameraChooserWidget::newDefaultProfileChosen, this,
            &SettingsPanel::newDefaultProfileSelected);

    // In the order Tab takes them.
    m_boxCommit = std::make_unique<NumberBoxCommit>(
        QList<QAbstractSpinBox*>{m_form->expDisplay, m_form->kelvinDisplay, m_form->lutDisplay,
                                 m_form->curveDisplay, m_form->grainDisplay, m_form->saturationDisplay});

    // Connected only now, so values the form gives its controls during setupUi don't run the
    // handlers.
    connectControls();
}

// Defined here because destroying the unique_ptr members needs their complete types, and
// ui_SettingsPanel.h is included in this file.
SettingsPanel::~SettingsPanel() = default;

// Call this once: Qt keeps duplicate connections, so a second call would run each handler twice. A
// box is connected to an edit handler that moves the slider, and not to a signal of the panel,
// which leaves the slider as the one place a value is sent from.
void SettingsPanel::connectControls()
{
    Ui::SettingsPanel* f = m_form.get();
    connect(f->expAmount, &QSlider::valueChanged, this, &SettingsPanel::exposureAmountSliderMoved);
    // qOverload picks the numeric signal; where Qt also offers a text form of valueChanged, the
    // plain name would be ambiguous.
    connect(f->expDisplay, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &SettingsPanel::exposureEdit);
    connect(f->kelvinAmount, &QSlider::valueChanged, this, &SettingsPanel::kelvinAmountSliderMoved);
    connect(f->kelvinDisplay, qOverload<int>(&QSpinBox::valueChanged), this, &SettingsPanel::tempEdit);
    connect(f->lutAmount, &QSlider::valueChanged, this, &SettingsPanel::stockAmountSliderMoved);
    connect(f->lutDisplay, qOverload<int>(&QSpinBox::valueChanged), this, &SettingsPanel::stockAmountEdit);
    connect(f->curveAmount, &QSlider::valueChanged, this, &SettingsPanel::curveAmountSliderMoved);
    connect(f->curveDisplay, qOverload<int>(&QSpinBox::valueChanged), this, &SettingsPanel::curveAmountEdit);
    connect(f->grainAmount, &QSlider::valueChanged, this, &SettingsPanel::grainAmountSliderMoved);
    connect(f->grainDisplay, qOverload<int>(&QSpinBox::valueChanged), this, &SettingsPanel::grainAmountEdit);
    connect(f->saturationAmount, &QSlider::valueChanged, this, &SettingsPanel::saturationAmountSliderMoved);
    connect(f->saturationDisplay, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &SettingsPanel::saturationEdit);
    // Lift, gamma and gain have no number box, so their sliders are connected alone.
    connect(f->liftAmount, &QSlider::valueChanged, this, &SettingsPanel::liftAmountSliderMoved);
    connect(f->gammaAmount, &QSlider::valueChanged, this, &SettingsPanel::gammaAmountSliderMoved);
    connect(f->gainAmount, &QSlider::valueChanged, this, &SettingsPanel::gainAmountSliderMoved);
    connect(f->wheelLow, &VLColorWheel::knobHasMoved, this, &SettingsPanel::lowWheelMoved);
    connect(f->wheelMid, &VLColorWheel::knobHasMoved, this, &SettingsPanel::midWheelMoved);
    connect(f->wheelHigh, &VLColorWheel::knobHasMoved, this, &SettingsPanel::highWheelMoved);
    connect(f->histogramSlider, &VLHistogramSlider::valuesChanged, this,
            &SettingsPanel::histogramSliderMoved);
    // This fires for changes made by code as well as by the user, so selectStock has to block the
    // panel's signals while it sets the box.
    connect(f->stockComboBox, &QComboBox::currentTextChanged, this, &SettingsPanel::stockTypeChanged);
    connect(f->incStockIndex, &QPushButton::clicked, this, &SettingsPanel::increaseStockComboBoxPressed);
    connect(f->decStockIndex, &QPushButton::clicked, this, &SettingsPanel::decreaseStockComboBoxPressed);
    connect(f->grainSizeComboBox, &QComboBox::currentTextChanged, this, &SettingsPanel::grainSizeChanged);
    connect(f->resetCameraButton, &QPushButton::clicked, this, &SettingsPanel::resetCameraTriggered);
    connect(f->beforeLevelButton, &QPushButton::toggled, this, &SettingsPanel::histogramBeforeLevelChanged);
    // The wheels' reset buttons set their lift, gamma and gain sliders back to 100.
    connect(f->wheelLow, &VLColorWheel::resetValue, this, [f](int v) { resetSlider(f->liftAmount, v); });
    // The lambdas capture the plain form pointer, which stays valid for as long as the panel holds
    // m_form.
    connect(f->wheelMid, &VLColorWheel::resetValue, this, [f](int v) { resetSlider(f->gammaAmount, v); });
    connect(f->wheelHigh, &VLColorWheel::resetValue, this, [f](int v) { resetSlider(f->gainAmount, v); });

    // Qt emits sliderPressed when the user takes hold of the handle, so the about-to-change signal
    // goes out before the drag changes the value.
    connect(f->expAmount, &QSlider::sliderPressed, this, &SettingsPanel::exposureAmountSliderPressed);
    connect(f->kelvinAmount, &QSlider::sliderPressed, this, &SettingsPanel::kelvinAmountSliderPressed);
    connect(f->lutAmount, &QSlider::sliderPressed, this, &SettingsPanel::stockAmountSliderPressed);
    connect(f->curveAmount, &QSlider::sliderPressed, this, &SettingsPanel::curveAmountSliderPressed);
    connect(f->grainAmount, &QSlider::sliderPressed, this, &SettingsPanel::grainAmountSliderPressed);
    connect(f->wheelLow, &VLColorWheel::knobWasPressed, this, &SettingsPanel::lowWheelPressed);
    connect(f->wheelMid, &VLColorWheel::knobWasPressed, this, &SettingsPanel::midWheelPressed);
    connect(f->wheelHigh, &VLColorWheel::knobWasPressed, this, &SettingsPanel::highWheelPressed);
    connect(f->saturationAmount, &QSlider::sliderPressed, this,
            &SettingsPanel::saturationAmountSliderPressed);
    connect(f->liftAmount, &QSlider::sliderPressed, this, &SettingsPanel::liftAmountSliderPressed);
    connect(f->gammaAmount, &QSlider::sliderPressed, this, &SettingsPanel::gammaAmountSliderPressed);
    connect(f->gainAmount, &QSlider::sliderPressed, this, &SettingsPanel::gainAmountSliderPressed);
    connect(f->histogramSlider, &VLHistogramSlider::sliderPressed, this,
            &SettingsPanel::histogramSliderPressed);
}

// Call this once for a Controller: a second call with the same one would double the connections,
// and each change would then arrive twice. The connections run one way, and the model's answers
// come back through updateViewSettings and the show methods.
void SettingsPanel::setController(Controller* c)
{
    connect(this, &SettingsPanel::sourceTypeComboValueChanged, c, &Controller::sourceTypeChangedFromUI);
    connect(this, &SettingsPanel::sourceTypeComboValueChangedForAll, c,
            &Controller::sourceTypeChangedForAllFromUI);
    connect(this, &SettingsPanel::defaultProfileChanged, c, &Controller::defaultProfileChangedFromUI);
    connect(this, &SettingsPanel::exposureSliderValueChanged, c, &Controller::exposureAmountChangedFromUI);
    connect(this, &SettingsPanel::kelvinSliderValueChanged, c, &Controller::kelvinAmountChangedFromUI);
    connect(this, &SettingsPanel::stockTypeComboValueChanged, c, &Controller::stockTypeChangedFromUI);
    connect(this, &SettingsPanel::stockAmountSliderValueChanged, c, &Controller::stockAmountChangedFromUI);
    connect(this, &SettingsPanel::curveAmountSliderValueChanged, c, &Controller::curveAmountChangedFromUI);
    connect(this, &SettingsPanel::grainSizeComboValueChanged, c, &Controller::grainSizeChangedFromUI);
    connect(this, &SettingsPanel::grainAmountSliderValueChanged, c, &Controller::grainAmountChangedFromUI);
    connect(this, &SettingsPanel::lowWheelValueChanged, c, &Controller::lowWheelChangedFromUI);
    connect(this, &SettingsPanel::midWheelValueChanged, c, &Controller::midWheelChangedFromUI);
    connect(this, &SettingsPanel::highWheelValueChanged, c, &Controller::highWheelChangedFromUI);
    connect(this, &SettingsPanel::saturationSliderValueChanged, c,
            &Controller::saturationAmountChangedFromUI);
    connect(this, &SettingsPanel::liftSliderValueChanged, c, &Controller::liftAmountChangedFromUI);
    connect(this, &SettingsPanel::gammaSliderValueChanged, c, &Controller::gammaAmountChangedFromUI);
    connect(this, &SettingsPanel::gainSliderValueChanged, c, &Controller::gainAmountChangedFromUI);
    connect(this, &SettingsPanel::histogramSliderValueChanged, c, &Controller::histogramSliderChangedFromUI);
    connect(this, &SettingsPanel::exposureSliderValueAboutToChange, c,
            &Controller::exposureAmountAboutToChangeFromUI);
    connect(this, &SettingsPanel::kelvinSliderValueAboutToChange, c,
            &Controller::kelvinAmountAboutToChangeFromUI);
    connect(this, &SettingsPanel::stockAmountSliderValueAboutToChange, c,
            &Controller::stockAmountAboutToChangeFromUI);
    connect(this, &SettingsPanel::curveAmountSliderValueAboutToChange, c,
            &Controller::curveAmountAboutToChangeFromUI);
    connect(this, &SettingsPanel::grainAmountSliderValueAboutToChange, c,
            &Controller::grainAmountAboutToChangeFromUI);
    connect(this, &SettingsPanel::lowWheelValueAboutToChange, c, &Controller::lowWheelAboutToChangeFromUI);
    connect(this, &SettingsPanel::midWheelValueAboutToChange, c, &Controller::midWheelAboutToChangeFromUI);
    connect(this, &SettingsPanel::highWheelValueAboutToChange, c, &Controller::highWheelAboutToChangeFromUI);
    connect(this, &SettingsPanel::saturationSliderValueAboutToChange, c,
            &Controller::saturationAmountAboutToChangeFromUI);
    connect(this, &SettingsPanel::liftSliderValueAboutToChange, c,
            &Controller::liftAmountAboutToChangeFromUI);
    connect(this, &SettingsPanel::gammaSliderValueAboutToChange, c,
            &Controller::gammaAmountAboutToChangeFromUI);
    connect(this, &SettingsPanel::gainSliderValueAboutToChange, c,
            &Controller::gainAmountAboutToChangeFromUI);
    connect(this, &SettingsPanel::histogramSliderValueAboutToChange, c,
            &Controller::histogramSliderAboutToChangeFromUI);
}

// The widget belongs to the form, so the pointer must not be deleted or kept beyond the panel's
// life.
VLHistogramWidget* SettingsPanel::histogramWidget() const
{
    return m_form->histogramWidget;
}

CameraChooserWidget* SettingsPanel::cameraChooser() const
{
    return m_cameraHost->chooser();
}

void SettingsPanel::paintEvent(QPaintEvent*)
{
    // Qt doesn't draw a style sheet background for a plain QWidget subclass by itself, so the
    // panel has to paint it here.
    paintStyledBackground(this);
}

// ---- Showing the model's values

void SettingsPanel::updateViewSettings(const ClipSettings* settings)
{
    // Without settings the controls keep showing what they showed before.
    if (!settings)
        return;
    // Held for the whole update. The show methods set blockers of their own, but each restores the
    // state it found, so the panel stays blocked until this one goes.
    const QSignalBlocker blocker(this);
    const uint profile = settings->getSourceType();
    m_cameraHost->chooser()->setCurrentProfile(profile);
    // The titles are set directly and don't depend on the chooser reporting a change. A profile
    // missing from the catalogue leaves the old titles.
    setAndDisplayCurrentProfile(CameraListHelper::instance()->getProfile(profile));
    showExposure(settings->getExposure());
    showKelvin(settings->getKelvin());
    selectStock(settings->getStockName());
    showStockAmount(settings->getStockLUTAmount());
    showCurveAmount(settings->getStockCurveAmount());
    // A changed text still runs grainSizeChanged, but its signal is held back by the blocker
    // above.
    m_form->grainSizeComboBox->setCurrentText(settings->getGrainScaleName());
    showGrainAmount(settings->getGrainAmount());
    m_form->wheelLow->setData(settings->getLow());
    m_form->wheelMid->setData(settings->getMid());
    m_form->wheelHigh->setData(settings->getHigh());
    showLift(settings->getLift());
    showGamma(settings->getGamma());
    showGain(settings->getGain());
    showSaturation(settings->getSaturation());
    setLevelsValues(settings->getHistogramSliderData());
    m_form->histogramWidget->update();
}

void SettingsPanel::showExposure(float exposure)
{
    // Blocks the panel and not the slider: the moved handler runs, and only its emit is silenced.
    // An exposure of 0.25 puts the slider on 2500 and 0.25 in the box.
    const QSignalBlocker blocker(this);
    showInSliderAndBox(m_form->expAmount, m_form->expDisplay, nearestStep(exposure, ExposureSteps), exposure);
}

void SettingsPanel::showKelvin(float kelvin)
{
    const QSignalBlocker blocker(this);
    // Rounded once and used for both controls, so they agree: 5599.6 shows as 5600 on the slider
    // and in the box.
    const int value = nearestStep(kelvin, 1.0);
    showInSliderAndBox(m_form->kelvinAmount, m_form->kelvinDisplay, value, value);
}

void SettingsPanel::showStockAmount(int amount)
{
    // stockAmountSliderMoved still runs under this blocker, and that is how the curve slider gets
    // its new length when the model changes the stock amount. Blocking the slider itself would
    // lose that.
    const QSignalBlocker blocker(this);
    showInSliderAndBox(m_form->lutAmount, m_form->lutDisplay, amount, amount);
}

void SettingsPanel::showCurveAmount(int amount)
{
    const QSignalBlocker blocker(this);
    showInSliderAndBox(m_form->curveAmount, m_form->curveDisplay, amount, amount);
}

void SettingsPanel::showGrainAmount(int amount)
{
    const QSignalBlocker blocker(this);
    showInSliderAndBox(m_form->grainAmount, m_form->grainDisplay, amount, amount);
}

void SettingsPanel::showLift(float lift)
{
    const QSignalBlocker blocker(this);
    // A lift of 1.05 goes to step 105. With no number box to fill, setting the slider is enough.
    m_form->liftAmount->setValue(nearestStep(lift, HundredthSteps));
}

void SettingsPanel::showGamma(float gamma)
{
    const QSignalBlocker blocker(this);
    m_form->gammaAmount->setValue(nearestStep(gamma, HundredthSteps));
}

void SettingsPanel::showGain(float gain)
{
    const QSignalBlocker blocker(this);
    m_form->gainAmount->setValue(nearestStep(gain, HundredthSteps));
}

void SettingsPanel::showSaturation(float saturation)
{
    const QSignalBlocker blocker(this);
    showInSliderAndBox(m_form->saturationAmount, m_form->saturationDisplay,
                       nearestStep(saturation, HundredthSteps), saturation);
}

// Sets the background itself, because the combo box signals only a changed text and
// stockTypeChanged wouldn't run if the name were already selected.
void SettingsPanel::selectStock(const QString& stockCode)
{
    FilmStockHelper* stocks = FilmStockHelper::instance();
    const QString name = stocks->stockNameForCode(stockCode);
    // The background of the stock shown: an unknown code shows the default stock.
    setStockBackground(stocks->codeForStockName(name));
    // A new name runs stockTypeChanged, which sets the same background again; the blocker keeps it
    // from sending the stock as the user's choice.
    const QSignalBlocker blocker(this);
    m_form->stockComboBox->setCurrentText(name);
}

void SettingsPanel::setLevelsValues(const HistogramSliderData& levels)
{
    const QSignalBlocker blocker(this);
    m_form->histogramSlider->setValues(levels);
    // The three numbers are shown as whole hundredths, so a level of 0.05 reads 5.
    m_form->blackDisplay->setValue(nearestStep(levels.black, HundredthSteps));
    m_form->midDisplay->setValue(nearestStep(levels.mid, HundredthSteps));
    m_form->whiteDisplay->setValue(nearestStep(levels.white, HundredthSteps));
}

// An abbreviation of the form "A:B" gives the short titles, A above and B below. Without one, the
// full camera and profile names are used.
void SettingsPanel::setAndDisplayCurrentProfile(const ProfileInfo* profile)
{
    if (!profile)
        return;
    const QString camera =
        QString::fromUtf8(profile->manufacturer) + QLatin1Char(' ') + QString::fromUtf8(profile->modelName);
    const QString profileName = QString::fromUtf8(profile->profileName);
    const QString abbreviation = QString::fromUtf8(profile->abbreviation);
    // Empty parts are kept, so "A:" still counts as two parts and gives an empty subtitle.
    const QStringList parts = abbreviation.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    // The text "null" or one without a colon falls back to the full names. Parts after the second
    // are not shown.
    if (abbreviation != QLatin1String("null") && parts.size() >= 2) {
        qDebug() << "main: " << parts.at(0) << " profile:" << parts.at(1);
        m_form->mainTitle->setText(parts.at(0));
        m_form->subTitle->setText(parts.at(1));
    } else {
        m_form->mainTitle->setText(camera);
        m_form->subTitle->setText(profileName);
    }
    // The tooltips carry the full names in both cases, so a shortened title can still be
    // identified.
    m_form->mainTitle->setToolTip(camera);
    m_form->subTitle->setToolTip(profileName);
}

// The code completes the image's resource path: a code X1 gives :/widget_bg/stock_bg_X1. The
// selector names the group, so the widgets inside it don't take on the image.
void SettingsPanel::setStockBackground(const QString& stockCode)
{
    m_form->lutStuffGroup->setStyleSheet(
        QStringLiteral("QWidget#lutStuffGroup{border: 0px;border-image: url(:/widget_bg/stock_bg_") +
        stockCode + QStringLiteral(") stretch;}"));
    m_form->lutStuffGroup->update();
}

// ---- What the controls send

void SettingsPanel::exposureAmountSliderMoved(int value)
{
    // The reverse of nearestStep: 7500 is sent as 0.75 and the end of the range, 15000, as 1.5.
    emit exposureSliderValueChanged(float(value / ExposureSteps));
}

// Shared by the number boxes; aboutToChange is the panel signal to emit before the slider moves.
void SettingsPanel::setSliderFromBox(QAbstractSlider* slider, int value,
                                     void (SettingsPanel::*aboutToChange)())
{
    // A typed value that lands on the slider's present step changes nothing, so neither signal is
    // sent.
    if (slider->value() == value)
        return;
    // This has to come before setValue, which runs the moved handler at once and so sends the new
    // value before it returns.
    emit(this->*aboutToChange)();
    slider->setValue(value);
}

void SettingsPanel::exposureEdit(double value)
{
    // A typed 0.25 becomes step 2500, and the slider's handler then sends it as 0.25.
    setSliderFromBox(m_form->expAmount, typedStep(value, ExposureSteps),
                     &SettingsPanel::exposureSliderValueAboutToChange);
}

void SettingsPanel::kelvinAmountSliderMoved(int value)
{
    emit kelvinSliderValueChanged(float(value));
}

void SettingsPanel::tempEdit(int value)
{
    // The slider has one step per kelvin, so the typed number is used as it is.
    setSliderFromBox(m_form->kelvinAmount, value, &SettingsPanel::kelvinSliderValueAboutToChange);
}

// Sets the curve slider's length as well as sending the amount: 0 gives 35 pixels, 50 gives 97 and
// 100 gives 159. Fractions are dropped, so 33 gives 75.
void SettingsPanel::stockAmountSliderMoved(int value)
{
    // The curve works within the stock's amount: its slider is as long as that share.
    m_form->curveAmount->setFixedWidth(int(value / Percent * CurveSliderGrowth + CurveSliderShortest));
    emit stockAmountSliderValueChanged(value);
}

void SettingsPanel::stockAmountEdit(int value)
{
    setSliderFromBox(m_form->lutAmount, value, &SettingsPanel::stockAmountSliderValueAboutToChange);
}

void SettingsPanel::curveAmountSliderMoved(int value)
{
    emit curveAmountSliderValueChanged(value);
}

void SettingsPanel::curveAmountEdit(int value)
{
    setSliderFromBox(m_form->curveAmount, value, &SettingsPanel::curveAmountSliderValueAboutToChange);
}

void SettingsPanel::grainAmountSliderMoved(int value)
{
    emit grainAmountSliderValueChanged(value);
}

void SettingsPanel::grainAmountEdit(int value)
{
    setSliderFromBox(m_form->grainAmount, value, &SettingsPanel::grainAmountSliderValueAboutToChange);
}

void SettingsPanel::saturationAmountSliderMoved(int value)
{
    // Step 105 is sent as 1.05, which nearestStep brings back to 105 when the model shows it
    // again.
    emit saturationSliderValueChanged(float(value / HundredthSteps));
}

void SettingsPanel::saturationEdit(double value)
{
    setSliderFromBox(m_form->saturationAmount, typedStep(value, HundredthSteps),
                     &SettingsPanel::saturationSliderValueAboutToChange);
}

void SettingsPanel::liftAmountSliderMoved(int value)
{
    // Lift, gamma and gain share this scale, so the 100 that a wheel's reset sets is sent as 1.0.
    emit liftSliderValueChanged(float(value / HundredthSteps));
}

void SettingsPanel::gammaAmountSliderMoved(int value)
{
    emit gammaSliderValueChanged(float(value / HundredthSteps));
}

void SettingsPanel::gainAmountSliderMoved(int value)
{
    emit gainSliderValueChanged(float(value / HundredthSteps));
}

void SettingsPanel::lowWheelMoved(const ColorWheelData& value)
{
    emit lowWheelValueChanged(value);
}

void SettingsPanel::midWheelMoved(const ColorWheelData& value)
{
    emit midWheelValueChanged(value);
}

void SettingsPanel::highWheelMoved(const ColorWheelData& value)
{
    emit highWheelValueChanged(value);
}

void SettingsPanel::histogramSliderMoved(const HistogramSliderData& value)
{
    emit histogramSliderValueChanged(value);
}

// The combo box holds names while the background and the signal use codes, so the name is
// translated first. This runs for a pick in the list, for the arrow buttons and for selectStock.
void SettingsPanel::stockTypeChanged(const QString& name)
{
    const QString code = FilmStockHelper::instance()->codeForStockName(name);
    setStockBackground(code);
    emit stockTypeComboValueChanged(code);
}

// Steps around the list in a circle. With 5 stocks, index 4 plus 1 gives 0. From index 0, a step
// of -1 leaves -1 after the first remainder, since C++ keeps the sign; adding 5 and taking the
// remainder again gives 4.
void SettingsPanel::stepStock(int step)
{
    QComboBox* box = m_form->stockComboBox;
    const int count = box->count();
    // An empty list would make the remainder a division by zero.
    if (count > 0)
        box->setCurrentIndex(((box->currentIndex() + step) % count + count) % count);
}

void SettingsPanel::increaseStockComboBoxPressed()
{
    stepStock(1);
}

void SettingsPanel::decreaseStockComboBoxPressed()
{
    stepStock(-1);
}

void SettingsPanel::grainSizeChanged(const QString& name)
{
    emit grainSizeComboValueChanged(name);
}

// Sends requests and leaves the sliders where they are; they move when showExposure and showKelvin
// bring the new values. A setting already at its default is not sent.
void SettingsPanel::resetCameraTriggered()
{
    if (m_form->expAmount->value() != 0)
        emit exposureSliderValueChanged(0.0f);
    if (m_form->kelvinAmount->value() != DefaultKelvin)
        emit kelvinSliderValueChanged(float(DefaultKelvin));
}

void SettingsPanel::histogramBeforeLevelChanged(bool beforeLevels)
{
    {
        // Keeps the second button from announcing a change that merely mirrors the first. The
        // inner scope lifts the block before the panel's own signal goes out.
        const QSignalBlocker blocker(m_form->afterLevelButton);
        m_form->afterLevelButton->setChecked(!beforeLevels);
    }
    emit histogramPreLevel(beforeLevels);
    // The repaint is requested after the signal, so directly connected receivers have already
    // switched by the time the histogram is drawn.
    m_form->histogramWidget->update();
}

// ---- About-to-change requests: presses on sliders, wheels and the levels slider, and typed values

void SettingsPanel::exposureAmountSliderPressed()
{
    // The press carries no value. setSliderFromBox emits this same signal for a typed exposure, so
    // both ways of changing it are announced alike.
    emit exposureSliderValueAboutToChange();
}

void SettingsPanel::kelvinAmountSliderPressed()
{
    emit kelvinSliderValueAboutToChange();
}

void SettingsPanel::stockAmountSliderPressed()
{
    emit stockAmountSliderValueAboutToChange();
}

void SettingsPanel::curveAmountSliderPressed()
{
    emit curveAmountSliderValueAboutToChange();
}

void SettingsPanel::grainAmountSliderPressed()
{
    emit grainAmountSliderValueAboutToChange();
}

void SettingsPanel::lowWheelPressed()
{
    // The wheel's data is not sent with the press; it follows through lowWheelMoved when the knob
    // moves.
    emit lowWheelValueAboutToChange();
}

void SettingsPanel::midWheelPressed()
{
    emit midWheelValueAboutToChange();
}

void SettingsPanel::highWheelPressed()
{
    emit highWheelValueAboutToChange();
}

void SettingsPanel::saturationAmountSliderPressed()
{
    emit saturationSliderValueAboutToChange();
}

void SettingsPanel::liftAmountSliderPressed()
{
    // Having no box, lift, gamma and gain announce a change only through these slider presses.
    emit liftSliderValueAboutToChange();
}

void SettingsPanel::gammaAmountSliderPressed()
{
    emit gammaSliderValueAboutToChange();
}

void SettingsPanel::gainAmountSliderPressed()
{
    emit gainSliderValueAboutToChange();
}

void SettingsPanel::histogramSliderPressed()
{
    // One press announces black, mid and white together, as histogramSliderMoved also sends them
    // in one piece.
    emit histogramSliderValueAboutToChange();
}

// ---- Camera profiles, the chooser and the download

void SettingsPanel::sourceTypeChanged(uint profile)
{
    // An unknown profile gives null: the titles then stay as they are and nothing is sent.
    const ProfileInfo* info = CameraListHelper::instance()->getProfile(profile);
    // The titles change at once, without waiting for the model to answer.
    setAndDisplayCurrentProfile(info);
    if (info)
        emit sourceTypeComboValueChanged(profile);
}

// Works like sourceTypeChanged but emits the signal meant for all clips, so one choice leads to
// one request and not one for each clip.
void SettingsPanel::sourceTypeChangedToAll(uint profile)
{
    const ProfileInfo* info = CameraListHelper::instance()->getProfile(profile);
    setAndDisplayCurrentProfile(info);
    if (info)
        emit sourceTypeComboValueChangedForAll(profile);
}

// Only passes the choice on. The titles stay, because they name the current profile and not the
// default.
void SettingsPanel::newDefaultProfileSelected(uint profile)
{
    emit defaultProfileChanged(profile);
}

} // namespace Velora
