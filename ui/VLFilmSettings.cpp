/*
 * Joins the preview player, its sound and the grading panel of one page to the Controller. Edits
 * made on the page go out to the Controller as requests, and its reports come back into slots that
 * update the shader, the panel and the slider, with signals blocked where an echo would pass for a
 * new edit. A clip change runs through currentItemChanged, whileLoading and loadClip, and ends in
 * showClip or showNoClip. The checked state of the play button is the page's paused state.
 * Stopping the sound can run the event loop, so m_loadingClip holds back clip changes that arrive
 * meanwhile.
 */
#include "ui/VLFilmSettings.h"

#include "gpu/OpenGLPreview.h"
#include "gpu/ShaderProcessor.h"
#include "media/AudioPlayback.h"
#include "media/MetadataManager.h"
#include "media/WinSourceReader.h"
#include "model/Controller.h"
#include "model/ModelReadLock.h"
#include "presets/PresetsManager.h"
#include "presets/VLPresetsWidget.h"
#include "records/AssetMetadata.h"
#include "records/ClipSettings.h"
#include "records/SequenceItem.h"
#include "ui/ElapsedTimeWidget.h"
#include "ui/PositionSlider.h"
#include "ui/SettingsPanel.h"
#include "ui/VLColorWheel.h"
#include "ui/VLHistogramWidget.h"
#include "ui/VLSequenceWidget.h"
#include "ui_SettingsPanel.h"
#include "ui_VLFilmSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

namespace Velora {

namespace {

// Tests from left to right, so a null item or one without an asset counts as unusable and is not
// dereferenced.
bool usable(const SequenceItem* item)
{
    return item && item->getAsset() && item->getAsset()->valid;
}

} // namespace

VLFilmSettings::VLFilmSettings(QWidget* parent) : QFrame(parent), m_ui(std::make_unique<Ui::VLFilmSettings>())
{
    m_ui->setupUi(this);
    // The reader comes first because the preview and the sound are both built on its raw pointer;
    // the preview is then given the sound as well.
    m_reader = std::make_unique<WinSourceReader>(false);
    m_preview = std::make_unique<OpenGLPreview>(m_reader.get());
    m_audio = std::make_unique<AudioPlayback>(m_reader.get());
    m_preview->setAudioPlayback(m_audio.get());
    QWidget* container = QWidget::createWindowContainer(m_preview.get(), m_ui->previewContainer);
    container->setAcceptDrops(false);
    m_ui->previewLayout->addWidget(container);
    connect(m_preview.get(), &OpenGLPreview::histogramDataReady, panel()->histogramWidget(),
            &VLHistogramWidget::needLevelsUpdate);
    connect(m_preview.get(), &OpenGLPreview::frameShown, this, &VLFilmSettings::showPosition);
    // Nothing can be played or graded before a clip is shown: showClip enables these controls and
    // showNoClip disables them again.
    m_ui->playPushButton->setEnabled(false);
    m_ui->originalPushButton->setEnabled(false);
    m_ui->zoomPushButton->setEnabled(false);
    m_ui->previewPosition->setEnabled(false);
    panel()->setEnabled(false);
    m_ui->selectRightSequencesButton->hide();
    connect(MetadataManager::instance(), &MetadataManager::recordFilled, this, &VLFilmSettings::recordFilled);
    m_ui->playPushButton->installEventFilter(this);
}

VLFilmSettings::~VLFilmSettings()
{
    // Stopping the audio output runs the event loop: no notification may reach the page while
    // it is taken apart, so the page leaves the controller and the sound stops first.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    // The reader's updateSlider signal moves the slider and the time label, so it is cut off too
    // before the sound stops.
    disconnect(m_reader.get(), nullptr, this, nullptr);
    // Disconnecting does not withdraw queued calls that are already posted. They are dropped here,
    // before reset() can run the event loop and deliver them.
    QCoreApplication::removePostedEvents(this);
    m_audio->reset();
}

SettingsPanel* VLFilmSettings::settingsPanel() const
{
    return m_ui->settingsContainer;
}

VLSequenceWidget* VLFilmSettings::sequenceWidget() const
{
    return m_ui->sequenceWidget;
}

VLPresetsWidget* VLFilmSettings::presetsWidget() const
{
    return m_ui->patternListContainer;
}

// Call this once with a live controller: the connections are not unique, so a second call with the
// same one would run each slot twice per signal. The child widgets get the controller before the
// page makes its own connections.
void VLFilmSettings::setController(Controller* c)
{
    m_controller = c;
    SettingsPanel* panel = settingsPanel();
    VLSequenceWidget* strip = m_ui->sequenceWidget;
    VLPresetsWidget* presets = m_ui->patternListContainer;
    PositionSlider* slider = m_ui->previewPosition;
    panel->setController(c);
    presets->setController(c);
    strip->setController(c);

    connect(c, &Controller::sequenceItemListShouldRefresh, strip, &VLSequenceWidget::shotListChanged);
    connect(c, &Controller::listShouldReset, strip, &VLSequenceWidget::fullReset);
    connect(c, &Controller::sequenceItemShouldRefreshPreset, strip,
            &VLSequenceWidget::sequenceItemNeedPresetRefresh);

    connect(c, &Controller::currentShouldRefresh, this, &VLFilmSettings::currentItemChanged);
    connect(c, &Controller::viewShouldUpdate, this, &VLFilmSettings::updateViewSettings);
    connect(c, &Controller::currentPositionChanged, this, &VLFilmSettings::updateCurrentFrame);
    connect(c, &Controller::sourceAndStockShouldRefresh, this, &VLFilmSettings::sourceAndStockUpdated);
    connect(c, &Controller::exposureAmountShouldRefresh, this, &VLFilmSettings::exposureValueUpdated);
    connect(c, &Controller::kelvinAmountShouldRefresh, this, &VLFilmSettings::kelvinValueUpdated);
    connect(c, &Controller::stockAmountShouldRefresh, this, &VLFilmSettings::stockValueUpdated);
    connect(c, &Controller::curveAmountShouldRefresh, this, &VLFilmSettings::curveValueUpdated);
    connect(c, &Controller::grainAmountShouldRefresh, this, &VLFilmSettings::grainValueUpdated);
    connect(c, &Controller::grainShouldRefresh, this, &VLFilmSettings::grainSizeUpdated);
    connect(c, &Controller::lowWheelShouldRefresh, this, &VLFilmSettings::lowWheelUpdated);
    connect(c, &Controller::midWheelShouldRefresh, this, &VLFilmSettings::midWheelUpdated);
    connect(c, &Controller::highWheelShouldRefresh, this, &VLFilmSettings::highWheelUpdated);
    connect(c, &Controller::saturationAmountShouldRefresh, this, &VLFilmSettings::saturationValueUpdated);
    connect(c, &Controller::liftAmountShouldRefresh, this, &VLFilmSettings::liftValueUpdated);
    connect(c, &Controller::gammaAmountShouldRefresh, this, &VLFilmSettings::gammaValueUpdated);
    connect(c, &Controller::gainAmountShouldRefresh, this, &VLFilmSettings::gainValueUpdated);
    connect(c, &Controller::histogramSliderShouldRefresh, this, &VLFilmSettings::histogramSliderUpdated);
    connect(c, &Controller::showOriginalShouldRefresh, this, &VLFilmSettings::showOriginalStateUpdated);
    connect(c, &Controller::startingPointShouldRefresh, this, &VLFilmSettings::startingPointUpdated);
    connect(c, &Controller::endingPointShouldRefresh, this, &VLFilmSettings::endingPointUpdated);
    connect(c, &Controller::clipSettingsShouldRefresh, this, &VLFilmSettings::updateSettings);
    connect(c, &Controller::saveFrameForPresetThumbnail, this,
            &VLFilmSettings::currentFrameNeededForThumbnail);

    // From here on the direction turns: what the user does on the page goes to the controller,
    // whose reports then come back through the connections above.
    connect(strip, &VLSequenceWidget::shotSelectedForPlayback, c, &Controller::shotToBeSelectedForPlayback);
    connect(m_ui->originalPushButton, &QPushButton::toggled, c, &Controller::showOriginalStateChangedFromUI);
    connect(slider, &PositionSlider::startingHandleMoved, c, &Controller::startingPointChangedFromUI);
    connect(slider, &PositionSlider::endingHandleMoved, c, &Controller::endingPointChangedFromUI);
    // A whole trim-handle drag is one undo step.
    connect(slider, &PositionSlider::trimHandlePressed, c, [c] { c->groupOfCommandsTriggered(true); });
    connect(slider, &PositionSlider::trimHandleReleased, c, [c] { c->groupOfCommandsTriggered(false); });
    connect(this, &VLFilmSettings::positionChanged, c, &Controller::positionChangedFromUI);
    connect(this, &VLFilmSettings::presetToApplied, c, &Controller::newPresetAppliedFromUI);

    connect(m_ui->selectAllSequencesButton, &QPushButton::pressed, strip, &QListWidget::selectAll);
    connect(slider, &PositionSlider::valueChanged, this, &VLFilmSettings::previewSliderMovedFromUI);
    connect(slider, &PositionSlider::startScrolling, this, &VLFilmSettings::positionSliderStartScrolling);
    connect(slider, &PositionSlider::stopScrolling, this, &VLFilmSettings::positionSliderStopScrolling);
    // This is clicked and not toggled on purpose: setChecked() emits no clicked, so loadClip and
    // previewSliderMovedFromUI can set the button to paused without running playClicked.
    connect(m_ui->playPushButton, &QPushButton::clicked, this, &VLFilmSettings::playClicked);
    connect(m_ui->zoomPushButton, &QPushButton::toggled, m_preview.get(), &OpenGLPreview::setZoom);
    connect(panel, &SettingsPanel::histogramPreLevel, this, &VLFilmSettings::changePreLevelState);
    connect(presets, &VLPresetsWidget::newPresetToBeApplied, this, &VLFilmSettings::presetToBeApplied);

    // This comes last, so that an answer given at once finds the connections above in place.
    emit presets->needPresetGroupsList();
}

// The event type is tested before the cast, because only key events are QKeyEvents. Returning true
// swallows the event; other keys and other events go on to QFrame.
bool VLFilmSettings::eventFilter(QObject* watched, QEvent* event)
{
    // Space is the play button's shortcut, which toggles on the press. Left to the focused
    // button, the release of a short tap would click it a second time.
    if (watched == m_ui->playPushButton &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
        return true;
    return QFrame::eventFilter(watched, event);
}

ShaderProcessor* VLFilmSettings::processor() const
{
    return m_preview->shaderProcessor();
}

// Reads one setting of the shown clip through a getter passed as a member pointer. The lock is
// held for both the lookup and the read, and the fallback is returned when there is no clip or it
// has no settings.
float VLFilmSettings::currentValue(float (ClipSettings::*get)() const, float otherwise) const
{
    const ModelReadLock lock(m_controller);
    const ClipSettings* settings = m_current ? m_current->getSettings() : nullptr;
    return settings ? (settings->*get)() : otherwise;
}

// Checked means paused, not playing. It also holds while no clip can be played, since loadClip
// checks the button before it disables it.
bool VLFilmSettings::paused() const
{
    return m_ui->playPushButton->isChecked();
}

// While the clip plays, no extra draw is asked for here; a paused picture would otherwise keep its
// old look after a change.
void VLFilmSettings::redrawWhenPaused()
{
    if (paused())
        m_preview->render();
}

// Runs the steps and then redraws, so that the draw already uses the new values. Without a shader
// processor the steps are skipped altogether, including those that update the panel.
template <typename Steps> void VLFilmSettings::refresh(Steps steps)
{
    if (ShaderProcessor* p = processor()) {
        steps(*p);
        redrawWhenPaused();
    }
}

void VLFilmSettings::currentItemChanged(SequenceItem* item)
{
    // Stopping the audio output runs the event loop, which can bring the next clip change in
    // the middle of this one: that one is shown once this one is done, so the page ends on the
    // latest clip.
    if (m_loadingClip) {
        // Only the latest request is kept: if B and then C arrive while A is loading, C overwrites
        // B and B is not loaded. The separate flag is needed because a null item is a valid
        // request too, the one that clears the page.
        m_nextClip = item;
        m_nextClipPending = true;
        return;
    }
    whileLoading([this, item] { loadClip(item); });
}

// Runs a step that may spin the event loop, with m_loadingClip set so that currentItemChanged
// parks new clips instead of nesting a load. It is used for loading a clip and for restarting the
// sound after a seek.
void VLFilmSettings::whileLoading(const std::function<void()>& step)
{
    m_loadingClip = true;
    step();
    // This is a loop because loadClip can itself let another change in. The flag is cleared before
    // the load, not after, or a request that arrives during it would be lost.
    while (m_nextClipPending) {
        m_nextClipPending = false;
        loadClip(m_nextClip);
    }
    m_loadingClip = false;
}

void VLFilmSettings::loadClip(SequenceItem* item)
{
    // The clip's records are read while no command writes them.
    const ModelReadLock lock(m_controller);
    // Another clip cancels a pending start. A reload of the same clip keeps it, which is how a
    // start asked for in playClicked survives until the record is filled.
    if (item != m_current)
        m_playWhenRead = false;
    m_current = item;
    m_ui->sequenceWidget->currentItemChangedFromModel(item);
    MetadataManager* service = MetadataManager::instance();
    AssetMetadata* asset = item ? item->getAsset() : nullptr;
    // A file changed since its record was read is read again first, and a gone one shows as
    // missing: an old record would crop the new pictures, or play a file that is not there.
    service->recheckSource(asset);
    // The metadata thread writes a record until it is filled: the clip is opened, sought and
    // played once it is, and shown as not playable until then.
    const bool filled = asset && service->isFilled(asset);
    // recordFilled compares against this id and loads the clip again once its record is ready. It
    // is empty when there is nothing to wait for.
    m_waitingFor = asset && !filled ? asset->id : QByteArray();
    // The reader gets no clip while the record is still being written, so it does not open a file
    // from half-filled data.
    m_reader->initializeFromSequenceItem(filled ? item : nullptr);
    m_preview->currentItemChanged(item, panel()->histogramWidget()->binArrays());
    // Each load starts out paused.
    m_ui->playPushButton->setChecked(true);
    // An unfilled record is passed on as null, so showNoClip does not read it. A filled but
    // unusable one is passed as it is, and its grade and trim points are still shown.
    if (filled && usable(item))
        showClip(item);
    else
        showNoClip(filled ? item : nullptr);
    // The name comes after recheckSource, so that a file just found to be gone is already shown as
    // missing.
    showFileName(item);
}

void VLFilmSettings::showFileName(const SequenceItem* item)
{
    const AssetMetadata* asset = item ? item->getAsset() : nullptr;
    QLabel* label = m_ui->fileNameLabel;
    if (!asset || !MetadataManager::instance()->isMissing(asset)) {
        // The format is set with every text because the label may still be in rich text from a
        // missing clip.
        label->setTextFormat(Qt::PlainText);
        label->setText(asset ? asset->name : QString());
        label->setToolTip(asset ? QDir::toNativeSeparators(asset->path) : QString());
        return;
    }
    // The name fits where the name goes; the tool tip gives the whole path.
    const QString path = QDir::toNativeSeparators(asset->path);
    label->setTextFormat(Qt::RichText);
    // The label reads this text as markup, so the file name is escaped: a name such as "a<b>.mov"
    // would otherwise lose its "<b>" to a tag.
    label->setText(QStringLiteral("<span style=\"color: #ff6a5a\">%1</span>")
                       .arg(tr("%1 is missing").arg(asset->name).toHtmlEscaped()));
    label->setToolTip(
        tr("%1 is missing: the clip cannot be played or rendered until its file is back in place.")
            .arg(path));
}

// The argument is the button's new checked state, so false means that playing was asked for.
// Pausing skips the check of the file and goes straight to the preview and the sound.
void VLFilmSettings::playClicked(bool paused)
{
    // The file may have changed or gone since the clip was shown: it is shown again first.
    const MetadataManager::SourceState state =
        !paused && m_current ? MetadataManager::instance()->recheckSource(m_current->getAsset())
                             : MetadataManager::SourceState::Unchanged;
    if (state != MetadataManager::SourceState::Unchanged) {
        // Only a changed file is started later by itself: the load below keeps the flag, and
        // showClip presses the button once the record is filled. A missing file just shows as
        // missing.
        m_playWhenRead = state == MetadataManager::SourceState::Changed;
        currentItemChanged(m_current);
        return;
    }
    m_preview->setPlayState(paused);
    if (m_soundFollowsPlay)
        m_audio->setPlayState(paused);
}

// Notices arrive for other assets as well, and those are ignored. The reload goes through
// currentItemChanged, so it waits its turn if another load is under way.
void VLFilmSettings::recordFilled(const QByteArray& assetId)
{
    if (m_waitingFor.isEmpty() || assetId != m_waitingFor)
        return;
    currentItemChanged(m_current);
}

// A null item leaves the slider in its reset state; loadClip passes null both for no clip and for
// a clip whose record is not filled yet.
void VLFilmSettings::showNoClip(const SequenceItem* item)
{
    // The last clip's sound must not go on under a clip that cannot play.
    m_audio->reset();
    m_soundFollowsPlay = false;
    m_fps = 0.0f;
    m_ui->playPushButton->setEnabled(false);
    m_ui->originalPushButton->setEnabled(false);
    m_ui->zoomPushButton->setEnabled(false);
    VLHistogramWidget* histogram = panel()->histogramWidget();
    uint32_t** bins = histogram->binArrays();
    // The bins belong to the histogram widget and keep their last counts, so the three channels
    // are zeroed by hand before the repaint.
    for (int channel = 0; channel < 3; ++channel)
        std::fill(bins[channel], bins[channel] + VLHistogramWidget::Bins, 0u);
    histogram->update();
    panel()->setEnabled(false);
    m_ui->elapsedTimeLabel->setTime(0, 0.0f);
    PositionSlider* slider = m_ui->previewPosition;
    slider->resetState();
    // A clip that cannot be played still shows its own grade and points, not the last clip's.
    if (item) {
        panel()->updateViewSettings(item->getSettings());
        slider->setFrameCount(int(item->getAsset()->frames));
        slider->setStartPoint(item->getStartingPoint());
        slider->setEndPoint(item->getEndingPoint());
        slider->setCurrent(int(item->getStartingPoint()));
    }
    // The layout is left alone while the user holds the handle.
    if (!m_scrolling)
        slider->relayout();
    slider->setEnabled(false);
}

void VLFilmSettings::setAudioFor(SequenceItem* item)
{
    // The old sound is stopped first, even when the new clip has none. As this can run the event
    // loop, callers have m_loadingClip set.
    m_audio->reset();
    m_soundFollowsPlay = item->getAsset()->hasAudio;
    if (!m_soundFollowsPlay)
        return;
    m_audio->currentItemChanged(item);
    // True is the paused state: the sound is made ready but stays silent until playClicked starts
    // it.
    m_audio->setPlayState(true);
}

void VLFilmSettings::showClip(SequenceItem* item)
{
    const AssetMetadata* asset = item->getAsset();
    setAudioFor(item);
    // Both parts are turned into floats before dividing: 30000 over 1001 gives about 29.97, where
    // whole numbers would give 29.
    m_fps = float(asset->fpsNumerator) / float(asset->fpsDenominator);
    m_ui->playPushButton->setEnabled(true);
    m_ui->originalPushButton->setEnabled(true);
    m_ui->zoomPushButton->setEnabled(true);
    m_ui->previewPosition->setEnabled(true);
    panel()->setEnabled(true);
    panel()->updateViewSettings(item->getSettings());
    if (const ClipSettings* settings = item->getSettings()) {
        // Without the blocker the toggled signal would reach the controller as if the user had
        // pressed the button.
        const QSignalBlocker blocker(m_ui->originalPushButton);
        m_ui->originalPushButton->setChecked(settings->getOriginal());
    }
    PositionSlider* slider = m_ui->previewPosition;
    slider->resetState();
    slider->setFrameCount(int(asset->frames));
    // The frame count goes in before the trim points and the position, all after the reset, and
    // the slider starts at the clip's starting point and not at frame 0.
    slider->setStartPoint(item->getStartingPoint());
    slider->setEndPoint(item->getEndingPoint());
    slider->setCurrent(int(item->getStartingPoint()));
    slider->relayout();
    // This runs for every clip shown. The unique connection keeps repeated calls from adding up,
    // which would run the slot several times per frame.
    connect(m_reader.get(), &WinSourceReader::updateSlider, this, &VLFilmSettings::setPosSliderValue,
            Qt::UniqueConnection);
    // The exchange reads the flag and clears it in one step, so one request starts the clip once
    // and a later load stays paused.
    if (std::exchange(m_playWhenRead, false)) {
        // After the load that shows the clip, as if pressed again.
        QTimer::singleShot(0, this, [this, item] {
            // By the time the timer fires another clip may be shown, or the user may have started
            // this one, and then a click would pause it.
            if (m_current == item && paused() && m_ui->playPushButton->isEnabled())
                m_ui->playPushButton->click();
        });
    }
}

// With its signals blocked, the slider cannot report this position through valueChanged as a move
// made by the user.
void VLFilmSettings::setSliderCurrentQuietly(int frame)
{
    PositionSlider* slider = m_ui->previewPosition;
    const QSignalBlocker blocker(slider);
    slider->setCurrent(frame);
    slider->relayout();
}

// The reader's frame is shown directly only when paused; during play the position comes from the
// preview's frameShown signal, which leads to showPosition itself.
void VLFilmSettings::setPosSliderValue(int frame)
{
    // While playing, the frame read now is on screen only some draws later: the preview tells.
    if (m_preview->isPaused())
        showPosition(frame);
}

void VLFilmSettings::showPosition(int frame)
{
    // A negative frame is shown as 0, because a cast of -1 to uint would give 4294967295.
    m_ui->elapsedTimeLabel->setTime(uint(std::max(0, frame)), m_fps);
    // During a drag the time label still follows, but the handle is left to the user.
    if (!m_scrolling) {
        m_ui->previewPosition->setCurrent(frame);
        m_ui->previewPosition->relayout();
    }
}

// The inner block ends the read lock before the redraw, so the model is not held while the preview
// draws.
void VLFilmSettings::updateViewSettings(ClipSettings* settings)
{
    {
        const ModelReadLock lock(m_controller);
        panel()->updateViewSettings(settings);
    }
    redrawWhenPaused();
}

void VLFilmSettings::updateCurrentFrame(int position)
{
    // The seek would otherwise send updateSlider back to the page; the slider and the label are
    // set further down instead.
    const QSignalBlocker blocker(m_reader.get());
    m_reader->setCurrentPositionFromSlider(position, !m_scrolling);
    // The sound queued ahead of the device belongs to the old place: it starts over from here.
    // (Within a clip change or another restart, that one reads the sound from here anyway.)
    if (!m_scrolling && paused() && !m_loadingClip && usable(m_current) && m_current->getAsset()->hasAudio)
        whileLoading([this] { setAudioFor(m_current); });
    m_preview->askForFrame();
    // An uploaded frame shows one draw late: the second draw shows the sought frame.
    m_preview->render();
    m_preview->render();
    if (!m_scrolling)
        setSliderCurrentQuietly(position);
    m_ui->elapsedTimeLabel->setTime(uint(std::max(0, position)), m_fps);
}

// Tries the wanted profile and, if load reports failure, once more with DefaultProfile; the second
// result is not checked. The load step takes the profile as its argument so that the same stock
// can be loaded with either.
template <typename Load>
void VLFilmSettings::loadStockWithFallback(Load load, uint profile, const QString& stock)
{
    if (!processor())
        return;
    if (!load(profile)) {
        qDebug() << "Could not set the selected profile, trying with default one now";
        load(DefaultProfile);
    }
    {
        // The blocker keeps the selection made here from leaving the panel as a choice by the
        // user.
        const QSignalBlocker blocker(panel());
        panel()->selectStock(stock);
    }
    redrawWhenPaused();
}

void VLFilmSettings::sourceAndStockUpdated(uint profile, const QString& stock)
{
    loadStockWithFallback([this, &stock](uint p) { return m_preview->setProfileAndStock(p, stock); }, profile,
                          stock);
}

void VLFilmSettings::grainSizeUpdated(uint source, const QString& stock, const QString& grain)
{
    loadStockWithFallback(
        [this, &stock, &grain](uint p) { return m_preview->setProfileStockAndGrain(p, stock, grain); },
        source, stock);
}

void VLFilmSettings::exposureValueUpdated(float value)
{
    refresh([&](ShaderProcessor& p) {
        // The shader takes exposure and temperature in one call, so the one that did not change is
        // read from the clip. With no clip to ask, 5600 stands in for the temperature.
        p.setExposureAndTemperature(value, currentValue(&ClipSettings::getKelvin, 5600.0f));
        panel()->showExposure(value);
    });
}

void VLFilmSettings::kelvinValueUpdated(float value)
{
    refresh([&](ShaderProcessor& p) {
        // The mirror case of the exposure: a change to 3200 on a clip with an exposure of 0.5 sets
        // the pair 0.5 and 3200.
        p.setExposureAndTemperature(currentValue(&ClipSettings::getExposure, 0.0f), value);
        panel()->showKelvin(value);
    });
}

void VLFilmSettings::stockValueUpdated(int value)
{
    refresh([&](ShaderProcessor& p) {
        panel()->showStockAmount(value);
        p.setStockLUTAmount(value);
    });
}

void VLFilmSettings::curveValueUpdated(int value)
{
    refresh([&](ShaderProcessor& p) {
        panel()->showCurveAmount(value);
        p.setStockCurveAmount(value);
    });
}

void VLFilmSettings::grainValueUpdated(int value)
{
    refresh([&](ShaderProcessor& p) {
        panel()->showGrainAmount(value);
        p.setGrainAmount(value);
    });
}

void VLFilmSettings::saturationValueUpdated(float value)
{
    refresh([&](ShaderProcessor& p) {
        panel()->showSaturation(value);
        p.setSaturation(value);
    });
}

void VLFilmSettings::liftValueUpdated(float value)
{
    refresh([&](ShaderProcessor& p) {
        p.setLift(value);
        panel()->showLift(value);
    });
}

void VLFilmSettings::gammaValueUpdated(float value)
{
    refresh([&](ShaderProcessor& p) {
        p.setGamma(value);
        panel()->showGamma(value);
    });
}

void VLFilmSettings::gainValueUpdated(float value)
{
    refresh([&](ShaderProcessor& p) {
        p.setGain(value);
        panel()->showGain(value);
    });
}

// The wheel index is 0 for low, 1 for mid and 2 for high, and must match the control passed with
// it.
void VLFilmSettings::wheelUpdated(int wheel, VLColorWheel* control, const ColorWheelData& value)
{
    refresh([&](ShaderProcessor& p) {
        {
            // It is the panel that is blocked, not the wheel: the wheel's own signals still work,
            // but the panel does not pass the change on.
            const QSignalBlocker blocker(panel());
            control->setData(value);
        }
        p.setColorWheel(wheel, value);
    });
}

void VLFilmSettings::lowWheelUpdated(const ColorWheelData& value)
{
    wheelUpdated(0, panel()->form()->wheelLow, value);
}

void VLFilmSettings::midWheelUpdated(const ColorWheelData& value)
{
    wheelUpdated(1, panel()->form()->wheelMid, value);
}

void VLFilmSettings::highWheelUpdated(const ColorWheelData& value)
{
    wheelUpdated(2, panel()->form()->wheelHigh, value);
}

void VLFilmSettings::histogramSliderUpdated(const HistogramSliderData& value)
{
    refresh([&](ShaderProcessor& p) {
        p.setLevels(value);
        panel()->setLevelsValues(value);
    });
}

void VLFilmSettings::showOriginalStateUpdated(bool value)
{
    refresh([&](ShaderProcessor& p) {
        p.setBypass(value);
        // This button's toggled signal goes straight to the controller, so a report from there
        // must not set it off again.
        const QSignalBlocker blocker(m_ui->originalPushButton);
        m_ui->originalPushButton->setChecked(value);
    });
}

// Compares the ids by value, so a different QUuid object with the same id matches. No id or no
// shown clip gives false.
bool VLFilmSettings::isCurrent(const QUuid* clip) const
{
    return clip && m_current && *clip == m_current->getUuid();
}

void VLFilmSettings::startingPointUpdated(const QUuid* clip, uint frame)
{
    // The strip is told about any clip, while the reader and the slider below hold only the shown
    // one.
    m_ui->sequenceWidget->changeCurrentStartingPoint(clip, frame);
    // A clip that follows its changed file need not be the one shown.
    if (!isCurrent(clip))
        return;
    m_reader->setStartingPoint(frame);
    // A blocked slider cannot send the new point back to the controller through
    // startingHandleMoved.
    const QSignalBlocker blocker(m_ui->previewPosition);
    m_ui->previewPosition->setStartPoint(frame);
}

void VLFilmSettings::endingPointUpdated(const QUuid* clip, uint frame)
{
    m_ui->sequenceWidget->changeCurrentEndingPoint(clip, frame);
    if (!isCurrent(clip))
        return;
    m_reader->setEndingPoint(frame);
    const QSignalBlocker blocker(m_ui->previewPosition);
    m_ui->previewPosition->setEndPoint(frame);
}

// Replaces the whole grade at once. Null settings are passed on to the shader and the panel, and
// leave the original button unchecked.
void VLFilmSettings::updateSettings(const ClipSettings* settings)
{
    ShaderProcessor* p = processor();
    if (!p)
        return;
    {
        // While the grade is taken over, neither the page nor its panel may send requests. The
        // blockers and the read lock end with this block, before the redraw.
        const QSignalBlocker frameBlocker(this);
        const ModelReadLock lock(m_controller);
        p->applySettings(settings);
        {
            const QSignalBlocker panelBlocker(panel());
            panel()->updateViewSettings(settings);
        }
        const QSignalBlocker buttonBlocker(m_ui->originalPushButton);
        m_ui->originalPushButton->setChecked(settings && settings->getOriginal());
    }
    redrawWhenPaused();
}

void VLFilmSettings::changePreLevelState(bool beforeLevels)
{
    // The preview is told even when there is no processor yet.
    m_preview->setHistogramBeforeLevels(beforeLevels);
    if (ShaderProcessor* p = processor())
        p->setHistogramBeforeLevels(beforeLevels);
    redrawWhenPaused();
}

void VLFilmSettings::currentFrameNeededForThumbnail(const QByteArray& presetUuid)
{
    ShaderProcessor* p = processor();
    if (!p)
        return;
    qDebug() << "Frame need for preset thumbnail with uuid:" << presetUuid;
    // The read-back picture is owned here and freed on return. A null one means there is no frame
    // to show, and the preset keeps its thumbnail.
    const std::unique_ptr<QImage> image(p->currentFrameImage());
    if (!image)
        return;
    // The picture is read back bottom row first, as the clip is stored, and stretched over the
    // read-back's size; the preset shows it top first, upright and at the clip's own aspect,
    // within that size.
    QImage shown = image->mirrored(false, true);
    const SequenceItem* item = m_preview->currentItem();
    if (item && item->getAsset()) {
        const AssetMetadata* asset = item->getAsset();
        // For example, a clip shown at 1080x1920 with a 1920x1080 read-back is fitted to 607x1080.
        // An empty shown size falls back to the read-back's own, which leaves the proportions
        // alone.
        const QSize aspect = asset->shownSize().isEmpty() ? image->size() : asset->shownSize();
        shown = asset->upright(shown).scaled(aspect.scaled(image->size(), Qt::KeepAspectRatio),
                                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    PresetsManager::instance()->setNewThumbnailForId(&shown, presetUuid, false);
}

void VLFilmSettings::presetToBeApplied(const QByteArray& presetUuid)
{
    // The preset goes out with the strip's selection, not just with the clip on screen.
    emit presetToApplied(presetUuid, m_ui->sequenceWidget->getSelectionList());
}

void VLFilmSettings::previewSliderMovedFromUI(int value)
{
    // Moving the slider during play pauses first. The button is only set, which emits no clicked,
    // so the preview and the sound are paused here directly.
    if (!paused()) {
        m_ui->playPushButton->setChecked(true);
        m_preview->setPlayState(true);
        m_audio->setPlayState(true);
    }
    // Moves within a drag send nothing; positionSliderStopScrolling sends the final position when
    // the drag ends.
    if (!m_scrolling)
        emit positionChanged(value);
}

void VLFilmSettings::positionSliderStartScrolling()
{
    qDebug() << "Start scrolling";
    m_scrolling = true;
}

void VLFilmSettings::positionSliderStopScrolling()
{
    qDebug() << "Stop scrolling";
    // A stop without a matching start sends no position.
    if (m_scrolling)
        emit positionChanged(m_ui->previewPosition->current());
    m_scrolling = false;
}

} // namespace Velora
