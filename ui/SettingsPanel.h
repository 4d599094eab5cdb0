#pragma once

#include "records/ColorWheelData.h"
#include "records/HistogramSliderData.h"

#include <QWidget>

#include <memory>

class QAbstractSlider;

namespace Velora {

namespace Ui {
class SettingsPanel;
}

class CameraChooserWidget;
class CameraProfileHost;
class ClipSettings;
class Controller;
class NumberBoxCommit;
class VLHistogramWidget;
struct ProfileInfo;

// The column of grading controls of the grading page. Every gesture leaves as a signal that
// setController hands to the Controller; the model's answer comes back through the viewer
// frame, which fills the controls with the panel's signals blocked. A value typed into a number
// box is taken when the user leaves the box (NumberBoxCommit) and is one undo step. The camera
// chooser and the camera-profile download open over the panel through its CameraProfileHost.
class SettingsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsPanel(QWidget* parent = nullptr);
    ~SettingsPanel() override;

    void setController(Controller* controller);
    void updateViewSettings(const ClipSettings* settings);
    void selectStock(const QString& stockCode);
    void setLevelsValues(const HistogramSliderData& levels);

    // A model value shown in its slider and number box; nothing leaves the panel. The sliders
    // take the nearest step, so a value sent from a slider position shows that position again.
    void showExposure(float exposure);
    void showKelvin(float kelvin);
    void showStockAmount(int amount);
    void showCurveAmount(int amount);
    void showGrainAmount(int amount);
    void showLift(float lift);
    void showGamma(float gamma);
    void showGain(float gain);
    void showSaturation(float saturation);

    // The viewer frame sets the controls and hands the histogram widget to the preview.
    Ui::SettingsPanel* form() const { return m_form.get(); }
    VLHistogramWidget* histogramWidget() const;
    CameraChooserWidget* cameraChooser() const;

signals:
    void sourceTypeComboValueChanged(uint profile);
    void sourceTypeComboValueChangedForAll(uint profile);
    void defaultProfileChanged(uint profile);
    void exposureSliderValueChanged(float value);
    void kelvinSliderValueChanged(float value);
    void stockTypeComboValueChanged(const QString& stockCode);
    void stockAmountSliderValueChanged(int value);
    void curveAmountSliderValueChanged(int value);
    void grainSizeComboValueChanged(const QString& grain);
    void grainAmountSliderValueChanged(int value);
    void lowWheelValueChanged(const Velora::ColorWheelData& value);
    void midWheelValueChanged(const Velora::ColorWheelData& value);
    void highWheelValueChanged(const Velora::ColorWheelData& value);
    void saturationSliderValueChanged(float value);
    void liftSliderValueChanged(float value);
    void gammaSliderValueChanged(float value);
    void gainSliderValueChanged(float value);
    void histogramSliderValueChanged(const Velora::HistogramSliderData& value);

    void exposureSliderValueAboutToChange();
    void kelvinSliderValueAboutToChange();
    void stockAmountSliderValueAboutToChange();
    void curveAmountSliderValueAboutToChange();
    void grainAmountSliderValueAboutToChange();
    void lowWheelValueAboutToChange();
    void midWheelValueAboutToChange();
    void highWheelValueAboutToChange();
    void saturationSliderValueAboutToChange();
    void liftSliderValueAboutToChange();
    void gammaSliderValueAboutToChange();
    void gainSliderValueAboutToChange();
    void histogramSliderValueAboutToChange();

    void histogramPreLevel(bool beforeLevels);

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void sourceTypeChanged(uint profile);
    void sourceTypeChangedToAll(uint profile);
    void newDefaultProfileSelected(uint profile);
    void exposureAmountSliderMoved(int value);
    void kelvinAmountSliderMoved(int value);
    void resetCameraTriggered();
    void stockTypeChanged(const QString& name);
    void stockAmountSliderMoved(int value);
    void curveAmountSliderMoved(int value);
    void grainSizeChanged(const QString& name);
    void grainAmountSliderMoved(int value);
    void lowWheelMoved(const Velora::ColorWheelData& value);
    void midWheelMoved(const Velora::ColorWheelData& value);
    void highWheelMoved(const Velora::ColorWheelData& value);
    void saturationAmountSliderMoved(int value);
    void liftAmountSliderMoved(int value);
    void gammaAmountSliderMoved(int value);
    void gainAmountSliderMoved(int value);
    void histogramSliderMoved(const Velora::HistogramSliderData& value);
    void histogramBeforeLevelChanged(bool beforeLevels);
    void increaseStockComboBoxPressed();
    void decreaseStockComboBoxPressed();

    void exposureAmountSliderPressed();
    void kelvinAmountSliderPressed();
    void stockAmountSliderPressed();
    void curveAmountSliderPressed();
    void grainAmountSliderPressed();
    void lowWheelPressed();
    void midWheelPressed();
    void highWheelPressed();
    void saturationAmountSliderPressed();
    void liftAmountSliderPressed();
    void gammaAmountSliderPressed();
    void gainAmountSliderPressed();
    void histogramSliderPressed();

    void exposureEdit(double value);
    void tempEdit(int value);
    void stockAmountEdit(int value);
    void curveAmountEdit(int value);
    void grainAmountEdit(int value);
    void saturationEdit(double value);

private:
    void connectControls();
    void setAndDisplayCurrentProfile(const ProfileInfo* profile);
    void setStockBackground(const QString& stockCode);
    void stepStock(int step);
    // A typed value of a number box reaches its slider as one undo step: the about-to-change
    // request first, when the slider is to move.
    void setSliderFromBox(QAbstractSlider* slider, int value, void (SettingsPanel::*aboutToChange)());

    std::unique_ptr<Ui::SettingsPanel> m_form;
    std::unique_ptr<CameraProfileHost> m_cameraHost;
    std::unique_ptr<NumberBoxCommit> m_boxCommit;
};

} // namespace Velora
