#include "presets/CameraChooserWidget.h"

#include "film/FilmStockHelper.h"
#include "ui_CameraChooserWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QtDebug>

namespace Velora {

CameraChooserWidget::CameraChooserWidget(QWidget* parent)
    : ProfileDialog(QStringLiteral("Velora__CameraChooserWidget"), parent)
    , m_ui(std::make_unique<Ui::CameraChooserWidget>())
{
    m_ui->setupUi(this);
    m_manufacturersBox = m_ui->manufacturersComboBox;
    m_modelBox = m_ui->modelComboBox;
    m_profileBox = m_ui->profilComboBox;
    m_applyButton = m_ui->applyButton;
    m_applyToAllButton = m_ui->applyToAllButton;
    m_cancelButton = m_ui->cancelButton;
    m_setDefaultBox = m_ui->setDefaultCameraCheckBox;
}

CameraChooserWidget::~CameraChooserWidget() = default;

void CameraChooserWidget::setBoxesBlocked(bool blocked)
{
    for (QComboBox* box : {m_manufacturersBox, m_modelBox, m_profileBox})
        box->blockSignals(blocked);
}

bool CameraChooserWidget::init()
{
    setBoxesBlocked(true);
    CameraListHelper* catalogue = CameraListHelper::instance();
    if (!catalogue->isLoaded())
        catalogue->load();
    m_manufacturers = catalogue->manufacturers();
    if (m_manufacturers) {
        for (const CameraListHelper::Manufacturer& manufacturer : *m_manufacturers)
            m_manufacturersBox->addItem(QString::fromStdString(manufacturer.name));
    }
    // The default camera is shown in all three boxes, not only in the profile box.
    m_manufacturersBox->setCurrentIndex(m_manufacturersBox->findText(QStringLiteral("Default")));
    setModelsFromManufactures(QStringLiteral("Default"), false);
    m_modelBox->setCurrentIndex(m_modelBox->findText(QStringLiteral("Default")));
    setProfilesFromModel(QStringLiteral("Default"));
    const int ot01 = m_profileBox->findText(QStringLiteral("OT01"));
    if (ot01 >= 0)
        m_profileBox->setCurrentIndex(ot01);
    const int selected = m_profileBox->currentIndex();
    m_currentProfile = selected >= 0 ? m_profileBox->itemData(selected).toUInt() : 0;
    if (selected >= 0)
        m_chosenProfile = m_currentProfile;

    connect(m_manufacturersBox, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { setModelsFromManufactures(text); });
    connect(m_modelBox, &QComboBox::currentTextChanged, this, &CameraChooserWidget::setProfilesFromModel);
    connect(m_profileBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CameraChooserWidget::profileIndexChanged);
    connect(m_cancelButton, &QPushButton::clicked, this, &CameraChooserWidget::cancelPressed);
    connect(this, &QDialog::rejected, this, &CameraChooserWidget::cancelPressed);
    connect(m_applyButton, &QPushButton::clicked, this, &CameraChooserWidget::applyPressed);
    connect(m_applyToAllButton, &QPushButton::clicked, this, &CameraChooserWidget::applyToAllPressed);
    setBoxesBlocked(false);
    return true;
}

void CameraChooserWidget::setModelsFromManufactures(const QString& manufacturer, bool selectFirst)
{
    m_modelBox->clear();
    if (!m_manufacturers)
        return;
    const std::string name = manufacturer.toStdString();
    for (const CameraListHelper::Manufacturer& entry : *m_manufacturers) {
        if (entry.name != name)
            continue;
        for (const CameraListHelper::Model& model : entry.models)
            m_modelBox->addItem(QString::fromStdString(model.name));
        m_currentManufacturer = manufacturer;
        if (selectFirst)
            setProfilesFromModel(m_modelBox->itemText(0));
        return;
    }
}

void CameraChooserWidget::setProfilesFromModel(const QString& model)
{
    m_profileBox->clear();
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
            for (const CameraListHelper::Profile& profile : entry.profiles)
                m_profileBox->addItem(QString::fromStdString(profile.name), profile.info->value());
            return;
        }
        return;
    }
}

void CameraChooserWidget::profileIndexChanged(int index)
{
    if (index >= 0)
        m_chosenProfile = m_profileBox->itemData(index).toUInt();
}

void CameraChooserWidget::setCurrentProfile(uint profile)
{
    const ProfileInfo* info = CameraListHelper::instance()->getProfile(int32_t(profile));
    if (!info)
        return;
    setBoxesBlocked(true);
    const QString manufacturer = QString::fromUtf8(info->manufacturer);
    m_manufacturersBox->setCurrentIndex(m_manufacturersBox->findText(manufacturer));
    setModelsFromManufactures(manufacturer, false);
    const QString model = QString::fromUtf8(info->modelName);
    m_modelBox->setCurrentIndex(m_modelBox->findText(model));
    setProfilesFromModel(model);
    const int entry = m_profileBox->findData(profile);
    m_profileBox->setCurrentIndex(entry);
    setBoxesBlocked(false);
    m_currentProfile = profile;
    if (entry >= 0)
        m_chosenProfile = profile;
}

void CameraChooserWidget::applyPressed()
{
    if (m_currentProfile != NoProfile && m_chosenProfile == m_currentProfile) {
        if (m_setDefaultBox->isChecked())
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
    const ProfileInfo* info = CameraListHelper::instance()->getProfile(int32_t(m_chosenProfile));
    if (!info) {
        qDebug() << "Error with index";
        emit widgetGoingToClose();
        return;
    }
    qDebug() << "Check if profile installed now.";
    if (!FilmStockHelper::instance()->isProfileInstalled(*info)) {
        emit newProfileToBeDownload(m_chosenProfile);
        return;
    }
    m_currentProfile = m_chosenProfile;
    if (toAll)
        emit profileAppliedToAll(m_chosenProfile);
    else
        emit profileChanged(m_chosenProfile);
    if (m_setDefaultBox->isChecked())
        emit newDefaultProfileChosen(m_chosenProfile);
    emit widgetGoingToClose();
}

void CameraChooserWidget::cancelPressed()
{
    if (m_currentProfile == NoProfile)
        m_currentProfile = DefaultProfile;
    setCurrentProfile(m_currentProfile);
    emit widgetGoingToClose();
}

} // namespace Velora
