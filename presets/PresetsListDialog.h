#pragma once

#include "records/PresetGroup.h"
#include "records/PresetsTransfer.h"

#include <QDialog>
#include <QHash>
#include <QUuid>

#include <memory>

namespace Velora {

namespace Ui {
class PresetsListDialog;
}

class Controller;
class Preset;
class VLPresetsManagerList;

// The preset manager: the presets of one group as rows, with renaming, deleting, moving and
// copying of presets and creating, renaming, importing and exporting of groups. It changes
// nothing itself: every action is a Controller request and the rows follow its notifications.
class PresetsListDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PresetsListDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~PresetsListDialog() override;

    void setController(Controller* controller);
    // Asks for the groups and the current group's presets; the dialog shows itself when they
    // arrive.
    void openForGroup();
    int currentGroupId() const { return m_currentGroup; }
    void setCurrentGroupId(int id) { m_currentGroup = id; }

    VLPresetsManagerList* presetsList() const;

Q_SIGNALS:
    void needPresetGroupsList();
    void needPresetsListFromGroup(int groupID);
    void groupRenamed(int groupID, QString name);
    void groupCreated(QString name);
    void needToMovePresets(Velora::PresetsTransfer transfer);
    void needToCopyPresets(Velora::PresetsTransfer transfer);
    void exportPresetGroup(int id, QString path);
    void importPresetGroup(QString path);

public Q_SLOTS:
    void presetGroupsListsReady(const QHash<int, Velora::PresetGroup*>* groups);
    void presetsListReadyAndShow(const QHash<QUuid, Velora::Preset*>* presets);
    void presetsListReady(const QHash<QUuid, Velora::Preset*>* presets);
    void groupIndexChanged(int index);
    void newGroupPressed();
    void importGroupPressed();
    void exportGroupPressed();
    void renameGroupPressed();
    void executeOperation();
    void presetGroupCreatedFromModel(const Velora::PresetGroup* group);
    void presetGroupRemovedFromModel(int id);
    void presetGroupRenamedFromModel(int id, const QString& name);
    void presetGroupSelectedFromModel(int id);
    void updateCurrentGroup();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The target box holds every group of the groups box but the current one.
    void refillTargetBox();
    // GO is enabled only with a checked preset and a group to take it; disabled, it says why.
    void updateExecuteButton();
    // Runs the name chooser; false when it was cancelled.
    bool askGroupName(const QString& current, QString* name);

    std::unique_ptr<Ui::PresetsListDialog> m_ui;
    int m_currentGroup = 0;
    // Set by openForGroup until the presets arrive; a later re-list does not show the dialog.
    bool m_showPending = false;
    Controller* m_controller = nullptr;
};

} // namespace Velora
