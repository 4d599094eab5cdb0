#pragma once

#include "film/CameraListHelper.h"
#include "presets/ProfileDialog.h"

#include <memory>
#include <vector>

namespace Velora {

namespace Ui {
class CameraChooserWidget;
}

// The modal dialog in which the user picks a clip's camera and camera profile from the
// catalogue. It decides nothing about clips: it reports the choice by signals.
class CameraChooserWidget : public ProfileDialog
{
    Q_OBJECT
public:
    static constexpr uint NoProfile = 0xFFFFFFFFu;
    static constexpr uint DefaultProfile = 0x3130544Fu; // "OT01"

    explicit CameraChooserWidget(QWidget* parent = nullptr);
    ~CameraChooserWidget() override;

    bool init();
    void setCurrentProfile(uint profile);

    uint currentProfile() const { return m_currentProfile; }
    uint chosenProfile() const { return m_chosenProfile; }

signals:
    void profileChanged(uint profile);
    void profileAppliedToAll(uint profile);
    void newDefaultProfileChosen(uint profile);
    void newProfileToBeDownload(uint profile);
    void widgetGoingToClose();

public slots:
    void setModelsFromManufactures(const QString& manufacturer, bool selectFirst = true);
    void setProfilesFromModel(const QString& model);
    void profileIndexChanged(int index);
    void cancelPressed();
    void applyPressed();
    void applyToAllPressed();

private:
    void setBoxesBlocked(bool blocked);
    // Steps shared by Apply and Apply to All once the chosen profile differs or is forced.
    void applyChosen(bool toAll);

    std::unique_ptr<Ui::CameraChooserWidget> m_ui;

    const std::vector<CameraListHelper::Manufacturer>* m_manufacturers = nullptr;
    QString m_currentManufacturer;
    uint m_currentProfile = NoProfile;
    uint m_chosenProfile = NoProfile;
};

} // namespace Velora
