/*
 * Drives three dependent combo boxes, where a manufacturer fills the models and a model fills the
 * profiles. Two ids carry the state: m_chosenProfile follows the profile box, while
 * m_currentProfile is the profile in force, to which a cancel returns. User changes travel through
 * the boxes' signals; code that sets all the boxes blocks those signals and calls the fill methods
 * itself, manufacturer first. Applying ends in signals to the owner, which does the actual work.
 */
#include "presets/CameraChooserWidget.h"

#include "film/FilmStockHelper.h"
#include "ui_CameraChooserWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QtDebug>

namespace Velora {

CameraChooserWidget::CameraChooserWidget(QWidget* parent)
    : ProfileDialog(QStringLiteral("Velora__CameraChooserWidget"), parent),
      m_ui(std::make_unique<Ui::CameraChooserWidget>())
{
    m_ui->setupUi(this);
}

// Defined here, where the Ui class is complete, because unique_ptr needs the full type to delete
// it.
CameraChooserWidget::~CameraChooserWidget() = default;

void CameraChooserWidget::setBoxesBlocked(bool blocked)
{
    for (QComboBox* box : {m_ui->manufacturersComboBox, m_ui->modelComboBox, m_ui->profilComboBox})
        box->blockSignals(blocked);
}

// Meant to run once: a second call would append the manufacturers again and double every
// connection.
bool CameraChooserWidget::init()
{
    // While blocked, filling a box does not set off the slots, so each dependent box is filled by
    // an explicit call below.
    setBoxesBlocked(true);
    CameraListHelper* catalogue = CameraListHelper::instance();
    if (!catalogue->isLoaded())
        catalogue->load();
    m_manufacturers = catalogue->manufacturers();
    if (m_manufacturers) {
        for (const CameraListHelper::Manufacturer& manufacturer : *m_manufacturers)
            m_ui->manufacturersComboBox->addItem(QString::fromStdString(manufacturer.name));
    }
    // The default camera is shown in all three boxes, not only in the profile box.
    m_ui->manufacturersComboBox->setCurrentIndex(
        m_ui->manufacturersComboBox->findText(QStringLiteral("Default")));
    setModelsFromManufactures(QStringLiteral("Default"), false);
    m_ui->modelComboBox->setCurrentIndex(m_ui->modelComboBox->findText(QStringLiteral("Default")));
    setProfilesFromModel(QStringLiteral("Default"));
    // Without an entry of this name, the first profile added stays selected, as a combo box
    // selects the first item it receives.
    const int ot01 = m_ui->profilComboBox->findText(QStringLiteral("OT01"));
    if (ot01 >= 0)
        m_ui->profilComboBox->setCurrentIndex(ot01);
    // The profile box was silent during the fill, so both ids are taken from it by hand. With no
    // entry, the index is -1 and m_chosenProfile keeps its value.
    const int selected = m_ui->profilComboBox->currentIndex();
    m_currentProfile = selected >= 0 ? m_ui->profilComboBox->itemData(selected).toUInt() : 0;
    if (selected >= 0)
        m_chosenProfile = m_currentProfile;

    connect(m_ui->manufacturersComboBox, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { setModelsFromManufactures(text); });
    connect(m_ui->modelComboBox, &QComboBox::currentTextChanged, this,
            &CameraChooserWidget::setProfilesFromModel);
    connect(m_ui->profilComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CameraChooserWidget::profileIndexChanged);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &CameraChooserWidget::cancelPressed);
    // Escape or the window's close button rejects the dialog, and this gives them the same restore
    // as the cancel button.
    connect(this, &QDialog::rejected, this, &CameraChooserWidget::cancelPressed);
    connect(m_ui->applyButton, &QPushButton::clicked, this, &CameraChooserWidget::applyPressed);
    connect(m_ui->applyToAllButton, &QPushButton::clicked, this, &CameraChooserWidget::applyToAllPressed);
    setBoxesBlocked(false);
    return true;
}

void CameraChooserWidget::setModelsFromManufactures(const QString& manufacturer, bool selectFirst)
{
    m_ui->modelComboBox->clear();
    if (!m_manufacturers)
        return;
    const std::string name = manufacturer.toStdString();
    for (const CameraListHelper::Manufacturer& entry : *m_manufacturers) {
        if (entry.name != name)
            continue;
        for (const CameraListHelper::Model& model : entry.models)
            m_ui->modelComboBox->addItem(QString::fromStdString(model.name));
        // Set before the profiles are filled, because setProfilesFromModel looks the model up
        // under this manufacturer.
        m_currentManufacturer = manufacturer;
        // With signals live, adding the first model has already run setProfilesFromModel, but
        // under the previous manufacturer. This call fills the profiles again under the right one.
        // Callers passing false pick the model themselves.
        if (selectFirst)
            setProfilesFromModel(m_ui->modelComboBox->itemText(0));
        return;
    }
}

void CameraChooserWidget::setProfilesFromModel(const QString& model)
{
    m_ui->profilComboBox->clear();
    if (!m_manufacturers)
        return;
    const std::string manufacturerName = m_currentManufacturer.toStdString();
    const std::string modelName = model.toStdString();
    for (const CameraListHelper::Manufacturer& manufacturer : *m_manufacturers) {
        if (manufacturer.name != manufacturerName)
            continue;
        for (const CameraListHelper::Model& entry : manufacturer.models) {
            if (entry.name != modelName)
                continue;
            // The profile id travels as item data, so later lookups do not depend on the displayed
            // name. With signals live, the first item added also becomes the chosen profile.
            for (const CameraListHelper::Profile& profile : entry.profiles)
                m_ui->profilComboBox->addItem(QString::fromStdString(profile.name), profile.info->value());
            return;
        }
        return;
    }
}

void CameraChooserWidget::profileIndexChanged(int index)
{
    // Clearing the box reports index -1; ignoring it keeps the last choice until a new entry is
    // selected.
    if (index >= 0)
        m_chosenProfile = m_ui->profilComboBox->itemData(index).toUInt();
}

// Shows the given profile in all three boxes and makes it current. An id the catalogue does not
// know changes nothing.
void CameraChooserWidget::setCurrentProfile(uint profile)
{
    const ProfileInfo* info = CameraListHelper::instance()->getProfile(profile);
    if (!info)
        return;
    setBoxesBlocked(true);
    const QString manufacturer = QString::fromUtf8(info->manufacturer);
    m_ui->manufacturersComboBox->setCurrentIndex(m_ui->manufacturersComboBox->findText(manufacturer));
    setModelsFromManufactures(manufacturer, false);
    const QString model = QString::fromUtf8(info->modelName);
    m_ui->modelComboBox->setCurrentIndex(m_ui->modelComboBox->findText(model));
    setProfilesFromModel(model);
    // If the profile is not listed, the index is -1: the box shows no selection and
    // m_chosenProfile keeps its earlier value.
    const int entry = m_ui->profilComboBox->findData(profile);
    m_ui->profilComboBox->setCurrentIndex(entry);
    setBoxesBlocked(false);
    m_currentProfile = profile;
    if (entry >= 0)
        m_chosenProfile = profile;
}

void CameraChooserWidget::applyPressed()
{
    // Reapplying the profile in force skips the install check and profileChanged; only the
    // default-camera box still counts. Apply to All has no such shortcut, since other clips may
    // differ.
    if (m_currentProfile != NoProfile && m_chosenProfile == m_currentProfile) {
        if (m_ui->setDefaultCameraCheckBox->isChecked())
            emit newDefaultProfileChosen(m_chosenProfile);
        emit widgetGoingToClose();
        return;
    }
    applyChosen(false);
}

void CameraChooserWidget::applyToAllPressed()
{
    applyChosen(true);
}

void CameraChooserWidget::applyChosen(bool toAll)
{
    const ProfileInfo* info = CameraListHelper::instance()->getProfile(m_chosenProfile);
    if (!info) {
        qDebug() << "Error with index";
        emit widgetGoingToClose();
        return;
    }
    qDebug() << "Check if profile installed now.";
    if (!FilmStockHelper::instance()->isProfileInstalled(*info)) {
        // The dialog is not asked to close and m_currentProfile stays as it was, so a later Apply
        // still counts as a new choice.
        emit newProfileToBeDownload(m_chosenProfile);
        return;
    }
    // Updated before the signals, so a directly connected slot that reads currentProfile() gets
    // the new value.
    m_currentProfile = m_chosenProfile;
    if (toAll)
        emit profileAppliedToAll(m_chosenProfile);
    else
        emit profileChanged(m_chosenProfile);
    if (m_ui->setDefaultCameraCheckBox->isChecked())
        emit newDefaultProfileChosen(m_chosenProfile);
    emit widgetGoingToClose();
}

void CameraChooserWidget::cancelPressed()
{
    // Gives the restore a real profile to show when none has been set yet.
    if (m_currentProfile == NoProfile)
        m_currentProfile = DefaultProfile;
    setCurrentProfile(m_currentProfile);
    emit widgetGoingToClose();
}

} // namespace Velora
