#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QList>
#include <QThread>
#include <QTimer>

#include <array>
#include <memory>
#include <utility>

class QOffscreenSurface;
class QTabBar;
class QUuid;

namespace Velora {

namespace Ui {
class VLRenderer;
}

class Controller;
class StateLock;
class RenderManager;
class SequenceItem;
class VLRenderItemDelegate;
class VLRenderList;
struct t_OutputSettings;

// The render page: the queue, the destination and output options, the run's progress and the
// button that starts and cancels a run. It owns the render thread and the off-screen surface
// every renderer of a run draws on.
class VLRenderer : public QFrame
{
    Q_OBJECT
public:
    // Each clip at its own size: 0 x 0 in the table.
    static constexpr int SourceSizeEntry = 11;
    static constexpr int CustomEntry = 12;
    static constexpr int CustomSizeEntry = 13;
    static constexpr int MaxDestinations = 10;

    explicit VLRenderer(QWidget* parent = nullptr);
    ~VLRenderer() override;

    void setController(Controller* controller);
    // A new record from the controls; the caller owns it.
    t_OutputSettings* buildOutputSettings() const;
    // The table entry of the resolution combo box's current index.
    std::pair<int, int> currentResolution() const;
    int resolutionStartIndex() const { return m_resolutionStartIndex; }
    bool isRendering() const { return m_rendering; }
    VLRenderList* renderList() const;

Q_SIGNALS:
    // The receiver takes the list.
    void getSequenceItemsFromUuids(QList<QByteArray>* sequenceItemIds);

public Q_SLOTS:
    void browseButtonPressed();
    void renderButtonPressed();
    void currentResolutionChanged(int index);
    // The page hands the list to the run's manager.
    void itemsReadyToBeRendered(QList<const Velora::SequenceItem*>* items);
    void renderingFinished();
    void totalProgressRangedChanged(int min, int max);
    void totalProgressUpdated(int value);
    void singleProgressUpdated(const QUuid* uuid, int value);
    void updateRenderingProgress();
    void renderingPathChanged(int index);
    // Another project: nothing of the last run's figures is left to show.
    void projectChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setUpResolutions();
    void connectControls();
    void readSettings();
    void writeSettings() const;
    // Adds a folder unless it is listed already; its index either way.
    int addDestination(const QString& folder);
    void disableUI(bool disabled);
    // Asks the run to stop and returns at once; the page is idle again when the thread has ended.
    void cancelRun();
    // Ends the run's thread and deletes its manager: waits only at shutdown, as the thread has
    // ended already when a run finishes.
    void stopRun();
    // Makes a missing destination folder; false, after one message naming the folder and the
    // reason, when it cannot be made.
    bool prepareDestination(const QString& folder);
    // H.264 4:2:0 needs even sizes: an odd movie size is rounded up, with one notice before the
    // run; at each clip's own size, the clips of an odd size are named in it.
    void makeSizeEncodable(t_OutputSettings* settings, const QList<const SequenceItem*>& items);
    // No run going on: no speed and no time left. The frames, the bar and the elapsed time keep
    // what the last run did until another project clears them too.
    void showNothingLeftToDo();
    // Outside a run, Render Clips is enabled only with a checked clip in the queue; disabled, it
    // says why.
    void updateRenderButton();

    std::unique_ptr<Ui::VLRenderer> m_ui;
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<RenderManager> m_manager;
    // The Model's, which the run reads its clips under.
    StateLock* m_stateLock = nullptr;
    std::unique_ptr<QElapsedTimer> m_runTime;
    int m_lastProgressValue = 0;
    int m_lastResolutionIndex = 0;
    QThread m_renderThread;
    QTimer m_clock;
    QTabBar* m_tabBar = nullptr;
    bool m_rendering = false;
    int m_resolutionStartIndex = 0;
    std::array<std::pair<int, int>, 14> m_resolutions{};
    std::unique_ptr<VLRenderItemDelegate> m_queueDelegate;
};

} // namespace Velora
