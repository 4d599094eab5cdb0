#pragma once

#include "presets/ProfileDownloader.h"

#include <QObject>
#include <QPointer>

#include <array>

class QGroupBox;
class QPoint;
class QWidget;

namespace Velora {

namespace Ui {
class SettingsPanel;
}

class CameraChooserWidget;
class LoadingOverlay;
class ProxySelectorWidget;

// What the grading panel opens over itself for camera profiles: the camera chooser, the
// download-location dialog, the profile download with its progress display in the camera group,
// the download-finished notice, and the covers over the panel's four groups while one of them is
// open. Which profile a clip takes is the panel's business: it listens to the chooser's signals.
class CameraProfileHost : public QObject
{
    Q_OBJECT
public:
    // The chooser and the location dialog belong to the panel's parent widget, as windows over
    // the panel. The panel owns the host and deletes it before its own widgets go.
    CameraProfileHost(QWidget* panel, Ui::SettingsPanel* form);
    ~CameraProfileHost() override;

    CameraChooserWidget* chooser() const;

public slots:
    void changeCameraButtonClicked();
    void newProfileToDownload(uint profile);
    void cameraChooserClosed();
    void newProfileDownloaded(uint profile);
    void cancelDownload();

private:
    std::array<QGroupBox*, 4> groups() const;
    void showOverlays();
    void removeOverlays();
    // Where the chooser and the download dialogs open: over the panel's scroll contents.
    QPoint dialogPosition() const;
    void showDownloadDisplay();
    void hideDownloadDisplay();

    Ui::SettingsPanel* m_form;
    QPointer<CameraChooserWidget> m_cameraChooser;
    QPointer<ProxySelectorWidget> m_proxySelector;
    std::array<LoadingOverlay*, 4> m_overlays{};
    ProfileDownloader m_downloader;
};

} // namespace Velora
