/*
 * Runs the camera-profile flow over the grading panel. The change button covers the four groups
 * and shows the chooser; a download request from the chooser leads to the modal location dialog
 * and, once that is accepted, to the downloader. Its signals then drive the progress bar until the
 * download finishes, fails or is cancelled. Covers and progress display are two separate states,
 * with their own show and remove methods, so a download can go on while the panel is usable.
 */
#include "ui/CameraProfileHost.h"

#include "presets/CameraChooserWidget.h"
#include "presets/DownloadFinishedWidget.h"
#include "presets/ProxySelectorWidget.h"
#include "ui/LoadingOverlay.h"
#include "ui_SettingsPanel.h"

#include <QtDebug>

namespace Velora {

CameraProfileHost::CameraProfileHost(QWidget* panel, Ui::SettingsPanel* form) : m_form(form)
{
    m_cameraChooser = new CameraChooserWidget(panel->parentWidget());
    m_cameraChooser->init();
    m_cameraChooser->hide();

    m_proxySelector = new ProxySelectorWidget(panel->parentWidget());
    m_proxySelector->hide();

    connect(m_cameraChooser, &CameraChooserWidget::newProfileToBeDownload, this,
            &CameraProfileHost::newProfileToDownload);
    connect(m_cameraChooser, &CameraChooserWidget::widgetGoingToClose, this,
            &CameraProfileHost::cameraChooserClosed);

    connect(&m_downloader, &ProfileDownloader::downloadFinishedAndInstalled, this,
            &CameraProfileHost::newProfileDownloaded);
    connect(&m_downloader, &ProfileDownloader::downloalProgress, m_form->downloadProgressBar,
            &QProgressBar::setValue);
    connect(&m_downloader, &ProfileDownloader::downloalProgressMax, m_form->downloadProgressBar,
            &QProgressBar::setMaximum);
    // A failed download installs nothing: the progress display goes, as after a cancel.
    connect(&m_downloader, &ProfileDownloader::downloadFailed, this, &CameraProfileHost::hideDownloadDisplay);
    connect(m_form->cancelDownloadButton, &QPushButton::clicked, this, &CameraProfileHost::cancelDownload);
    connect(m_form->changeCameraButton, &QPushButton::clicked, this,
            &CameraProfileHost::changeCameraButtonClicked);
    // A range of 0 to 0 makes QProgressBar show a busy indicator, which suits the time before the
    // downloader reports a maximum.
    m_form->downloadProgressBar->setRange(0, 0);
    m_form->downloadProgressBar->hide();
    m_form->cancelDownloadButton->hide();
    m_form->downloadLabel->hide();
}

CameraProfileHost::~CameraProfileHost()
{
    // This reaches the group boxes through m_form, so they must still exist here. The covers are
    // their children: had the groups gone first, m_overlays would hold dangling pointers.
    removeOverlays();
    // Both belong to the panel's parent widget, which may be gone already or be none.
    delete m_cameraChooser;
    delete m_proxySelector;
}

CameraChooserWidget* CameraProfileHost::chooser() const
{
    return m_cameraChooser;
}

QPoint CameraProfileHost::dialogPosition() const
{
    // Global coordinates, because the chooser and the dialogs are moved as windows and not as
    // children of the scroll contents.
    return m_form->scrollAreaWidgetContents->mapToGlobal(QPoint(0, 0));
}

std::array<QGroupBox*, 4> CameraProfileHost::groups() const
{
    return {m_form->cameraStuffGroup, m_form->lutStuffGroup, m_form->wheelStuffGroup,
            m_form->histogramStuffGroup};
}

void CameraProfileHost::showOverlays()
{
    // Clears any earlier set first; otherwise a second call would overwrite its pointers and leave
    // those covers on the groups.
    removeOverlays();
    const std::array<QGroupBox*, 4> covered = groups();
    for (size_t i = 0; i < covered.size(); ++i) {
        covered[i]->setEnabled(false);
        auto* overlay = new LoadingOverlay(covered[i], false);
        // The size is taken once, so a cover does not follow a group that is resized while it is
        // shown.
        overlay->setFixedSize(covered[i]->size());
        overlay->show();
        m_overlays[i] = overlay;
    }
}

void CameraProfileHost::removeOverlays()
{
    // Iterates by reference so that the null reaches the array. Deleting null does nothing, which
    // lets this run when no covers are up.
    for (LoadingOverlay*& overlay : m_overlays) {
        delete overlay;
        overlay = nullptr;
    }
    for (QGroupBox* group : groups())
        group->setEnabled(true);
}

void CameraProfileHost::changeCameraButtonClicked()
{
    m_cameraChooser->move(dialogPosition());
    showOverlays();
    m_cameraChooser->show();
}

void CameraProfileHost::cameraChooserClosed()
{
    removeOverlays();
    m_cameraChooser->hide();
}

void CameraProfileHost::newProfileToDownload(uint profile)
{
    // Only the chooser goes here; the covers stay until the location dialog has returned.
    m_cameraChooser->hide();
    m_proxySelector->move(dialogPosition());
    // exec() blocks in its own event loop, so the mirror index is read after the user has settled
    // on it.
    if (m_proxySelector->exec() == QDialog::Accepted) {
        m_downloader.downloadNewProfileFromProxy(profile, uint(m_proxySelector->mirrorIndex()));
        // Nothing was requested (no address for that mirror): no progress to wait for.
        if (m_downloader.isDownloading())
            showDownloadDisplay();
    } else {
        qDebug() << "Location Chooser canceled";
    }
    // Reached after both accepting and cancelling, so the groups are enabled again even while a
    // download has just begun.
    removeOverlays();
    m_proxySelector->hide();
}

void CameraProfileHost::showDownloadDisplay()
{
    m_form->changeCameraButton->hide();
    // Drops the maximum a previous download may have set, so the bar starts as busy again.
    m_form->downloadProgressBar->setRange(0, 0);
    m_form->downloadProgressBar->reset();
    m_form->downloadProgressBar->show();
    m_form->cancelDownloadButton->show();
    m_form->downloadLabel->show();
}

void CameraProfileHost::hideDownloadDisplay()
{
    m_form->downloadProgressBar->hide();
    m_form->cancelDownloadButton->hide();
    m_form->downloadLabel->hide();
    m_form->downloadProgressBar->setRange(0, 0);
    m_form->downloadProgressBar->reset();
    m_form->changeCameraButton->show();
}

void CameraProfileHost::newProfileDownloaded(uint)
{
    showOverlays();
    hideDownloadDisplay();
    DownloadFinishedWidget notice;
    notice.move(dialogPosition());
    // The covers stay up until the notice is dismissed, since exec() returns only then.
    notice.exec();
    removeOverlays();
}

void CameraProfileHost::cancelDownload()
{
    m_downloader.cancelCurrentDownload();
    // Sets fixed states only, so a downloadFailed signal that also leads here changes nothing
    // more.
    hideDownloadDisplay();
}

} // namespace Velora
