#pragma once

#include "records/PresetGroup.h"

#include <QByteArray>
#include <QHash>
#include <QUuid>
#include <QWidget>

#include <memory>

class QComboBox;
class QListWidgetItem;
class QPushButton;

namespace Velora {

namespace Ui {
class VLPresetsWidget;
}

class Controller;
class Preset;
class PresetsListDialog;
class VLPresetsList;

// The presets strip of the grading page: a group combo box, the MANAGE button and the group's
// presets as tiles. A click on a tile asks for the preset to be applied; the strip changes no
// preset itself and only mirrors what the Controller reports. The group shown is kept in the user
// settings between runs.
class VLPresetsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VLPresetsWidget(QWidget* parent = nullptr);
    // Keeps the group shown for the next run.
    ~VLPresetsWidget() override;

    void setController(Controller* controller);

    QComboBox* groupBox() const;
    QPushButton* manageButton() const;
    VLPresetsList* presetsList() const;
    PresetsListDialog* managerDialog() const { return m_dialog; }
    // The group the tiles belong to; a new preset goes into it. 0 when there is none.
    int currentGroupId() const;

Q_SIGNALS:
    void needPresetGroupsList();
    void needPresetsListFromGroup(int groupID);
    void needPresetsListFromGroupForWidget(int groupID);
    void newPresetToBeApplied(QByteArray presetUuid);

public Q_SLOTS:
    void presetGroupCreatedFromModel(const Velora::PresetGroup* group);
    void presetGroupRemovedFromModel(int id);
    void presetGroupRenamedFromModel(int id, const QString& name);
    void presetGroupsListsReady(const QHash<int, Velora::PresetGroup*>* groups);
    void presetsListReady(const QHash<QUuid, Velora::Preset*>* presets);
    void updateCurrentGroup();
    void presetRemovedFromModel(const QByteArray& uuid);
    void presetRenamedFromModel(const QByteArray& uuid, const QString& name);

private Q_SLOTS:
    void presetsGroupChanged(int index);
    void newPresetSelected(QListWidgetItem* item);
    void managePresetsPressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<Ui::VLPresetsWidget> m_ui;
    bool m_firstFill = true;
    PresetsListDialog* m_dialog = nullptr;
    Controller* m_controller = nullptr;
};

} // namespace Velora
