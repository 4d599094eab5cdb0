#include "model/Model.h"

// The preset commands work on the preset store; until it exists each one drops its record.

namespace Velora {

BaseTask* Model::saveAsPreset(BaseTask* cmd)
{
    return discard(cmd);
}

BaseTask* Model::listPresetGroups(BaseTask* cmd)
{
    return discard(cmd);
}

BaseTask* Model::listPresetsOfGroup(BaseTask* cmd)
{
    return discard(cmd);
}

BaseTask* Model::deletePreset(BaseTask* cmd)
{
    return discard(cmd);
}

BaseTask* Model::restoreDeletedPreset(BaseTask* cmd)
{
    return discard(cmd);
}

BaseTask* Model::listPresetGroupsForDialog(BaseTask* cmd)
{
    return discard(cmd);
}

BaseTask* Model::listPresetsOfGroupForDialog(BaseTask* cmd)
{
    return discard(cmd);
}

BaseTask* Model::createPresetGroup(BaseTask* cmd)
{
    return discard(cmd);
}

BaseTask* Model::removePresetGroup(BaseTask* cmd)
{
    return discard(cmd);
}

BaseTask* Model::reinsertPresetGroup(BaseTask* cmd)
{
    return discard(cmd);
}

BaseTask* Model::renamePresetGroup(BaseTask* cmd)
{
    return discard(cmd);
}

BaseTask* Model::movePresets(BaseTask* cmd)
{
    return discard(cmd);
}

BaseTask* Model::copyPresets(BaseTask* cmd)
{
    return discard(cmd);
}

BaseTask* Model::listPresetsOfGroupForWidget(BaseTask* cmd)
{
    return discard(cmd);
}

BaseTask* Model::renamePreset(BaseTask* cmd)
{
    return discard(cmd);
}

BaseTask* Model::exportPresetGroup(BaseTask* cmd)
{
    return discard(cmd);
}

BaseTask* Model::importPresetGroup(BaseTask* cmd)
{
    return discard(cmd);
}

} // namespace Velora
