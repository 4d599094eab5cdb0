#include "ui/SettingsPanel.h"

#include "film/CameraListHelper.h"
#include "film/FilmStockHelper.h"
#include "model/Controller.h"
#include "presets/CameraChooserWidget.h"
#include "presets/DownloadFinishedWidget.h"
#include "presets/ProxySelectorWidget.h"
#include "records/ClipSettings.h"
#include "records/WidgetImages.h"
#include "ui/LoadingOverlay.h"
#include "ui/StyledPainting.h"
#include "ui_SettingsPanel.h"

#include <QSignalBlocker>
#include <QtDebug>

#include <cmath>

namespace Velora {

namespace {

constexpr int DefaultKelvin = 5600;

// Whether the box holds typing the user has not committed yet (Enter or leaving the box).
bool isBeingTyped(QAbstractSpinBox* box)
{
    if (!box->hasFocus())
        return false;
    if (auto* doubleBox = qobject_cast<QDoubleSpinBox*>(box))
        return doubleBox->textFromValue(doubleBox->value()) != doubleBox->cleanText();
    if (auto* intBox = qobject_cast<QSpinBox*>(box))
        return intBox->locale().toString(intBox->value()).remove(intBox->locale().groupSeparator()) !=
               intBox->cleanText();
    return false;
}

// Sets a slider and the number box beside it. The box is set with its own signals blocked:
// its change handler would move the slider to the box's rounded two-decimal value. A box the
// user is typing into is left alone; the value typed is taken when it is committed.
void showInSliderAndBox(QAbstractSlider* slider, QAbstractSpinBox* box, int sliderValue, double boxValue)
{
    if (!isBeingTyped(box)) {
        const QSignalBlocker blocker(box);
        if (auto* doubleBox = qobject_cast<QDoubleSpinBox*>(box))
            doubleBox->setValue(boxValue);
        else if (auto* intBox = qobject_cast<QSpinBox*>(box))
            intBox->setValue(int(boxValue));
    }
    slider->setValue(sliderValue);
}

// The nearest slider step of a setting: truncation would put a slider dragged to 105 back at 104
// when the model answers 1.05.
int nearestStep(double value, double factor)
{
    return int(std::lround(value * factor));
}

// A wheel's reset sends its lift, gamma or gain value even when the slider already sits there.
void resetSlider(QAbstractSlider* slider, int value)
{
    if (slider->value() != value)
        slider->setValue(value);
    else
        emit slider->valueChanged(value);
}

} // namespace

SettingsPanel::SettingsPanel(QWidget* parent) : QWidget(parent), m_form(std::make_unique<Ui::SettingsPanel>())
{
    registerWidgetImages();
    m_form->setupUi(this);
    // The arrows overlap the stock box's right end; they must stay on top to be seen and hit.
    m_form->decStockIndex->raise();
    m_form->incStockIndex->raise();

    CameraListHelper* catalogue = CameraListHelper::instance();
    if (!catalogue->isLoaded() && !catalogue->load())
        qDebug() << "Can't populate the list";

    m_cameraChooser = new CameraChooserWidget(parentWidget());
    m_cameraChooser->init();
    sourceTypeChanged(m_cameraChooser->currentProfile());
    m_cameraChooser->hide();

    m_proxySelector = new ProxySelectorWidget(parentWidget());
    m_proxySelector->hide();

    connect(m_cameraChooser, &CameraChooserWidget::profileChanged, this, &SettingsPanel::sourceTypeChanged);
    connect(m_cameraChooser, &CameraChooserWidget::profileAppliedToAll, this,
            &SettingsPanel::sourceTypeChangedToAll);
    connect(m_cameraChooser, &CameraChooserWidget::newDefaultProfileChosen, this,
            &SettingsPanel::newDefaultProfileSelected);
    connect(m_cameraChooser, &CameraChooserWidget::newProfileToBeDownload, this,
            &SettingsPanel::newProfileToDownload);
    connect(m_cameraChooser, &CameraChooserWidget::widgetGoingToClose, this,
            &SettingsPanel::cameraChooserClosed);

    connect(&m_downloader, &ProfileDownloader::downloadFinishedAndInstalled, this,
            &SettingsPanel::newProfileDownloaded);
    connect(&m_downloader, &ProfileDownloader::downloalProgress, m_form->downloadProgressBar,
            &QProgressBar::setValue);
    connect(&m_downloader, &ProfileDownloader::downloalProgressMax, m_form->downloadProgressBar,
            &QProgressBar::setMaximum);
    // A failed download installs nothing: the progress display goes, as after a cancel.
    connect(&m_downloader, &ProfileDownloader::downloadFailed, this, &SettingsPanel::hideDownloadDisplay);
    connect(m_form->cancelDownloadButton, &QPushButton::clicked, this, &SettingsPanel::cancelDownload);
    m_form->downloadProgressBar->setRange(0, 0);
    m_form->downloadProgressBar->hide();
    m_form->cancelDownloadButton->hide();
    m_form->downloadLabel->hide();

    connectControls();
}

SettingsPanel::~SettingsPanel()
{
    removeOverlays();
    // Both belong to the panel's parent widget, which may be gone already or be none.
    delete m_cameraChooser;
    delete m_proxySelector;
}

void SettingsPanel::connectControls()
{
    Ui::SettingsPanel* f = m_form.get();
    connect(f->expAmount, &QSlider::valueChanged, this, &SettingsPanel::exposureAmountSliderMoved);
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
    connect(f->liftAmount, &QSlider::valueChanged, this, &SettingsPanel::liftAmountSliderMoved);
    connect(f->gammaAmount, &QSlider::valueChanged, this, &SettingsPanel::gammaAmountSliderMoved);
    connect(f->gainAmount, &QSlider::valueChanged, this, &SettingsPanel::gainAmountSliderMoved);
    connect(f->wheelLow, &VLColorWheel::knobHasMoved, this, &SettingsPanel::lowWheelMoved);
    connect(f->wheelMid, &VLColorWheel::knobHasMoved, this, &SettingsPanel::midWheelMoved);
    connect(f->wheelHigh, &VLColorWheel::knobHasMoved, this, &SettingsPanel::highWheelMoved);
    connect(f->histogramSlider, &VLHistogramSlider::valuesChanged, this,
            &SettingsPanel::histogramSliderMoved);
    connect(f->stockComboBox, &QComboBox::currentTextChanged, this, &SettingsPanel::stockTypeChanged);
    connect(f->incStockIndex, &QPushButton::clicked, this, &SettingsPanel::increaseStockComboBoxPressed);
    connect(f->decStockIndex, &QPushButton::clicked, this, &SettingsPanel::decreaseStockComboBoxPressed);
    connect(f->grainSizeComboBox, &QComboBox::currentTextChanged, this, &SettingsPanel::grainSizeChanged);
    connect(f->resetCameraButton, &QPushButton::clicked, this, &SettingsPanel::resetCameraTriggered);
    connect(f->beforeLevelButton, &QPushButton::toggled, this, &SettingsPanel::histogramBeforeLevelChanged);
    connect(f->changeCameraButton, &QPushButton::clicked, this, &SettingsPanel::changeCameraButtonClicked);
    // The wheels' reset buttons set their lift, gamma and gain sliders back to 100.
    connect(f->wheelLow, &VLColorWheel::resetValue, this, [f](int v) { resetSlider(f->liftAmount, v); });
    connect(f->wheelMid, &VLColorWheel::resetValue, this, [f](int v) { resetSlider(f->gammaAmount, v); });
    connect(f->wheelHigh, &VLColorWheel::resetValue, this, [f](int v) { resetSlider(f->gainAmount, v); });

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

VLHistogramWidget* SettingsPanel::histogramWidget() const
{
    return m_form->histogramWidget;
}

CameraChooserWidget* SettingsPanel::cameraChooser() const
{
    return m_cameraChooser;
}

void SettingsPanel::paintEvent(QPaintEvent*)
{
    paintStyledBackground(this);
}

// ---- Showing the model's values

void SettingsPanel::updateViewSettings(const ClipSettings* settings)
{
    if (!settings)
        return;
    const QSignalBlocker blocker(this);
    const uint profile = settings->getSourceType();
    m_cameraChooser->setCurrentProfile(profile);
    setAndDisplayCurrentProfile(CameraListHelper::instance()->getProfile(profile));
    showExposure(settings->getExposure());
    showKelvin(settings->getKelvin());
    selectStock(settings->getStockName());
    showStockAmount(settings->getStockLUTAmount());
    showCurveAmount(settings->getStockCurveAmount());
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
    const QSignalBlocker blocker(this);
    showInSliderAndBox(m_form->expAmount, m_form->expDisplay, nearestStep(exposure, 10000.0), exposure);
}

void SettingsPanel::showKelvin(float kelvin)
{
    const QSignalBlocker blocker(this);
    const int value = nearestStep(kelvin, 1.0);
    showInSliderAndBox(m_form->kelvinAmount, m_form->kelvinDisplay, value, value);
}

void SettingsPanel::showStockAmount(int amount)
{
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
    m_form->liftAmount->setValue(nearestStep(lift, 100.0));
}

void SettingsPanel::showGamma(float gamma)
{
    const QSignalBlocker blocker(this);
    m_form->gammaAmount->setValue(nearestStep(gamma, 100.0));
}

void SettingsPanel::showGain(float gain)
{
    const QSignalBlocker blocker(this);
    m_form->gainAmount->setValue(nearestStep(gain, 100.0));
}

void SettingsPanel::showSaturation(float saturation)
{
    const QSignalBlocker blocker(this);
    showInSliderAndBox(m_form->saturationAmount, m_form->saturationDisplay, nearestStep(saturation, 100.0),
                       saturation);
}

void SettingsPanel::selectStock(const QString& stockCode)
{
    FilmStockHelper* stocks = FilmStockHelper::instance();
    const QString name = stocks->stockNameForCode(stockCode);
    // The background of the stock shown: an unknown code shows the default stock.
    setStockBackground(stocks->codeForStockName(name));
    const QSignalBlocker blocker(this);
    m_form->stockComboBox->setCurrentText(name);
}

void SettingsPanel::setLevelsValues(const HistogramSliderData& levels)
{
    const QSignalBlocker blocker(this);
    m_form->histogramSlider->setValues(levels);
    m_form->blackDisplay->setValue(nearestStep(levels.black, 100.0));
    m_form->midDisplay->setValue(nearestStep(levels.mid, 100.0));
    m_form->whiteDisplay->setValue(nearestStep(levels.white, 100.0));
}

void SettingsPanel::setAndDisplayCurrentProfile(const ProfileInfo* profile)
{
    if (!profile)
        return;
    const QString camera =
        QString::fromUtf8(profile->manufacturer) + QLatin1Char(' ') + QString::fromUtf8(profile->modelName);
    const QString profileName = QString::fromUtf8(profile->profileName);
    const QString abbreviation = QString::fromUtf8(profile->abbreviation);
    const QStringList parts = abbreviation.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (abbreviation != QLatin1String("null") && parts.size() >= 2) {
        qDebug() << "main: " << parts.at(0) << " profile:" << parts.at(1);
        m_form->mainTitle->setText(parts.at(0));
        m_form->subTitle->setText(parts.at(1));
    } else {
        m_form->mainTitle->setText(camera);
        m_form->subTitle->setText(profileName);
    }
    m_form->mainTitle->setToolTip(camera);
    m_form->subTitle->setToolTip(profileName);
}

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
    emit exposureSliderValueChanged(float(value / 10000.0));
}

void SettingsPanel::exposureEdit(double value)
{
    m_form->expAmount->setValue(int(value * 10000.0));
}

void SettingsPanel::kelvinAmountSliderMoved(int value)
{
    emit kelvinSliderValueChanged(float(value));
}

void SettingsPanel::tempEdit(int value)
{
    m_form->kelvinAmount->setValue(value);
}

void SettingsPanel::stockAmountSliderMoved(int value)
{
    // The curve works within the stock's amount: its slider is as long as that share.
    m_form->curveAmount->setFixedWidth(int(value / 100.0 * 124.0 + 35.0));
    emit stockAmountSliderValueChanged(value);
}

void SettingsPanel::stockAmountEdit(int value)
{
    m_form->lutAmount->setValue(value);
}

void SettingsPanel::curveAmountSliderMoved(int value)
{
    emit curveAmountSliderValueChanged(value);
}

void SettingsPanel::curveAmountEdit(int value)
{
    m_form->curveAmount->setValue(value);
}

void SettingsPanel::grainAmountSliderMoved(int value)
{
    emit grainAmountSliderValueChanged(value);
}

void SettingsPanel::grainAmountEdit(int value)
{
    m_form->grainAmount->setValue(value);
}

void SettingsPanel::saturationAmountSliderMoved(int value)
{
    emit saturationSliderValueChanged(float(value / 100.0));
}

void SettingsPanel::saturationEdit(double value)
{
    m_form->saturationAmount->setValue(int(value * 100.0));
}

void SettingsPanel::liftAmountSliderMoved(int value)
{
    emit liftSliderValueChanged(float(value / 100.0));
}

void SettingsPanel::gammaAmountSliderMoved(int value)
{
    emit gammaSliderValueChanged(float(value / 100.0));
}

void SettingsPanel::gainAmountSliderMoved(int value)
{
    emit gainSliderValueChanged(float(value / 100.0));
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

void SettingsPanel::stockTypeChanged(const QString& name)
{
    const QString code = FilmStockHelper::instance()->codeForStockName(name);
    setStockBackground(code);
    emit stockTypeComboValueChanged(code);
}

void SettingsPanel::stepStock(int step)
{
    QComboBox* box = m_form->stockComboBox;
    const int count = box->count();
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
        const QSignalBlocker blocker(m_form->afterLevelButton);
        m_form->afterLevelButton->setChecked(!beforeLevels);
    }
    emit histogramPreLevel(beforeLevels);
    m_form->histogramWidget->update();
}

// ---- About-to-change requests: only presses on sliders, wheels and the levels slider

void SettingsPanel::exposureAmountSliderPressed()
{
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
    emit histogramSliderValueAboutToChange();
}

// ---- Camera profiles, the chooser and the download

void SettingsPanel::sourceTypeChanged(uint profile)
{
    const ProfileInfo* info = CameraListHelper::instance()->getProfile(profile);
    setAndDisplayCurrentProfile(info);
    if (info)
        emit sourceTypeComboValueChanged(profile);
}

void SettingsPanel::sourceTypeChangedToAll(uint profile)
{
    const ProfileInfo* info = CameraListHelper::instance()->getProfile(profile);
    setAndDisplayCurrentProfile(info);
    if (info)
        emit sourceTypeComboValueChangedForAll(profile);
}

void SettingsPanel::newDefaultProfileSelected(uint profile)
{
    emit defaultProfileChanged(profile);
}

QPoint SettingsPanel::dialogPosition() const
{
    return m_form->scrollAreaWidgetContents->mapToGlobal(QPoint(0, 0));
}

std::array<QGroupBox*, 4> SettingsPanel::groups() const
{
    return {m_form->cameraStuffGroup, m_form->lutStuffGroup, m_form->wheelStuffGroup,
            m_form->histogramStuffGroup};
}

void SettingsPanel::showOverlays()
{
    removeOverlays();
    const std::array<QGroupBox*, 4> covered = groups();
    for (size_t i = 0; i < covered.size(); ++i) {
        covered[i]->setEnabled(false);
        auto* overlay = new LoadingOverlay(covered[i], false);
        overlay->setFixedSize(covered[i]->size());
        overlay->show();
        m_overlays[i] = overlay;
    }
}

void SettingsPanel::removeOverlays()
{
    for (LoadingOverlay*& overlay : m_overlays) {
        delete overlay;
        overlay = nullptr;
    }
    for (QGroupBox* group : groups())
        group->setEnabled(true);
}

void SettingsPanel::changeCameraButtonClicked()
{
    m_cameraChooser->move(dialogPosition());
    showOverlays();
    m_cameraChooser->show();
}

void SettingsPanel::cameraChooserClosed()
{
    removeOverlays();
    m_cameraChooser->hide();
}

void SettingsPanel::newProfileToDownload(uint profile)
{
    m_cameraChooser->hide();
    m_proxySelector->move(dialogPosition());
    if (m_proxySelector->exec() == QDialog::Accepted) {
        m_downloader.downloadNewProfileFromProxy(profile, uint(m_proxySelector->mirrorIndex()));
        // Nothing was requested (no address for that mirror): no progress to wait for.
        if (m_downloader.isDownloading())
            showDownloadDisplay();
    } else {
        qDebug() << "Location Chooser canceled";
    }
    removeOverlays();
    m_proxySelector->hide();
}

void SettingsPanel::showDownloadDisplay()
{
    m_form->changeCameraButton->hide();
    m_form->downloadProgressBar->setRange(0, 0);
    m_form->downloadProgressBar->reset();
    m_form->downloadProgressBar->show();
    m_form->cancelDownloadButton->show();
    m_form->downloadLabel->show();
}

void SettingsPanel::hideDownloadDisplay()
{
    m_form->downloadProgressBar->hide();
    m_form->cancelDownloadButton->hide();
    m_form->downloadLabel->hide();
    m_form->downloadProgressBar->setRange(0, 0);
    m_form->downloadProgressBar->reset();
    m_form->changeCameraButton->show();
}

void SettingsPanel::newProfileDownloaded(uint)
{
    showOverlays();
    hideDownloadDisplay();
    DownloadFinishedWidget notice;
    notice.move(dialogPosition());
    notice.exec();
    removeOverlays();
}

void SettingsPanel::cancelDownload()
{
    m_downloader.cancelCurrentDownload();
    hideDownloadDisplay();
}

} // namespace Velora
