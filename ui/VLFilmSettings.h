#pragma once

#include "records/ColorWheelData.h"
#include "records/HistogramSliderData.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFrame>
#include <QString>

#include <functional>
#include <memory>

class QUuid;

namespace Velora {

namespace Ui {
class VLFilmSettings;
}

class AudioPlayback;
class ClipSettings;
class Controller;
class OpenGLPreview;
class SequenceItem;
class SettingsPanel;
class ShaderProcessor;
class VLColorWheel;
class VLPresetsWidget;
class VLSequenceWidget;
class WinSourceReader;

// The grading page: the preview of the current clip with its transport, the shot list strip,
// the presets strip and the grading panel. It owns the playback chain (reader, preview, audio),
// follows the current clip, and passes every grading refresh to the preview's processor and,
// without echo, to the panel.
class VLFilmSettings : public QFrame
{
    Q_OBJECT
public:
    explicit VLFilmSettings(QWidget* parent = nullptr);
    ~VLFilmSettings() override;

    // Makes every connection to the controller once; called by the main window.
    void setController(Controller* c);

    SettingsPanel* settingsPanel() const;
    VLSequenceWidget* sequenceWidget() const;
    VLPresetsWidget* presetsWidget() const;
    OpenGLPreview* preview() const { return m_preview.get(); }
    WinSourceReader* reader() const { return m_reader.get(); }
    AudioPlayback* audio() const { return m_audio.get(); }

Q_SIGNALS:
    void presetToApplied(const QByteArray& presetUuid, const QByteArrayList& clipUuids);
    void positionChanged(int frame);

public Q_SLOTS:
    void currentItemChanged(Velora::SequenceItem* item);
    void setPosSliderValue(int frame);
    void updateViewSettings(Velora::ClipSettings* settings);
    void updateCurrentFrame(int position);
    void sourceAndStockUpdated(uint profile, const QString& stock);
    void exposureValueUpdated(float value);
    void kelvinValueUpdated(float value);
    void stockValueUpdated(int value);
    void curveValueUpdated(int value);
    void grainValueUpdated(int value);
    void grainSizeUpdated(uint source, const QString& stock, const QString& grain);
    void lowWheelUpdated(const Velora::ColorWheelData& value);
    void midWheelUpdated(const Velora::ColorWheelData& value);
    void highWheelUpdated(const Velora::ColorWheelData& value);
    void saturationValueUpdated(float value);
    void liftValueUpdated(float value);
    void gammaValueUpdated(float value);
    void gainValueUpdated(float value);
    void histogramSliderUpdated(const Velora::HistogramSliderData& value);
    void showOriginalStateUpdated(bool value);
    void startingPointUpdated(const QUuid* clip, uint frame);
    void endingPointUpdated(const QUuid* clip, uint frame);
    void updateSettings(const Velora::ClipSettings* settings);
    void currentFrameNeededForThumbnail(const QByteArray& presetUuid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void changePreLevelState(bool beforeLevels);
    void presetToBeApplied(const QByteArray& presetUuid);
    void previewSliderMovedFromUI(int value);
    void positionSliderStartScrolling();
    void positionSliderStopScrolling();
    void recordFilled(const QByteArray& assetId);
    // The play button: the clip's file is looked at again before it plays.
    void playClicked(bool paused);

private:
    // The camera profile of a clip whose own profile cannot be loaded: "OT01".
    static constexpr uint DefaultProfile = 0x3130544F;

    SettingsPanel* panel() const { return settingsPanel(); }
    ShaderProcessor* processor() const;
    // A setting of the current clip, or otherwise without one.
    float currentValue(float (ClipSettings::*get)() const, float otherwise) const;
    bool paused() const;
    void redrawWhenPaused();
    // A refresh of the current clip's grade: nothing without a processor, else the steps and a
    // redraw when paused.
    template <typename Steps> void refresh(Steps steps);
    // One of the profile-and-stock loads, retried with the default profile when it fails.
    template <typename Load> void loadStockWithFallback(Load load, uint profile, const QString& stock);
    // A colour wheel's refresh: 0 shadows, 1 midtones, 2 highlights.
    void wheelUpdated(int wheel, VLColorWheel* control, const ColorWheelData& value);
    void loadClip(SequenceItem* item);
    // Runs a step that may stop or start the sound output (which runs the event loop), then
    // the clip changes that came in meanwhile.
    void whileLoading(const std::function<void()>& step);
    // Controls off; a clip given (filled, but not playable) shows its grade and points.
    void showNoClip(const SequenceItem* item = nullptr);
    bool isCurrent(const QUuid* clip) const;
    void showClip(SequenceItem* item);
    // The clip's file name, or that its file is missing.
    void showFileName(const SequenceItem* item);
    void setAudioFor(SequenceItem* item);
    void setSliderCurrentQuietly(int frame);
    // The elapsed time and, unless the knob is dragged, the slider at the frame.
    void showPosition(int frame);

    std::unique_ptr<Ui::VLFilmSettings> m_ui;
    // The playback chain, freed in reverse order: the preview before its reader, then the sound.
    // The preview's window container would delete it only with the form, after the reader.
    std::unique_ptr<AudioPlayback> m_audio;
    std::unique_ptr<WinSourceReader> m_reader;
    std::unique_ptr<OpenGLPreview> m_preview;
    float m_fps = 0.0f;
    bool m_scrolling = false;
    // The current clip: the exposure and temperature refreshes need its other value.
    SequenceItem* m_current = nullptr;
    Controller* m_controller = nullptr;
    bool m_loadingClip = false;
    bool m_nextClipPending = false;
    SequenceItem* m_nextClip = nullptr;
    // The asset of a current clip shown before its record was filled; loaded again once it is.
    QByteArray m_waitingFor;
    // Play was pressed on a clip whose file had changed: it plays once read again.
    bool m_playWhenRead = false;
    // Whether the play button also starts and stops the clip's sound.
    bool m_soundFollowsPlay = false;
};

} // namespace Velora
