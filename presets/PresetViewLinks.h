#pragma once

#include "model/Controller.h"

#include <QObject>

namespace Velora {

// The Controller's preset and group notices that the strip and the manager both follow: the
// view takes the re-listed presets and the group changes into its own boxes, its rows (the view
// itself or its list) take the removed and renamed presets. What each asks for, and the answers
// addressed to it alone, stay with the view.
class PresetViewLinks
{
public:
    template <typename View, typename Rows> static void follow(Controller* controller, View* view, Rows* rows)
    {
        QObject::connect(controller, &Controller::presetsListShouldRefresh, view, &View::presetsListReady);
        QObject::connect(controller, &Controller::presetShouldBeRemoved, rows, &Rows::presetRemovedFromModel);
        QObject::connect(controller, &Controller::presetShouldBeRenamed, rows, &Rows::presetRenamedFromModel);
        QObject::connect(controller, &Controller::presetGroupShouldBeAdded, view,
                         &View::presetGroupCreatedFromModel);
        QObject::connect(controller, &Controller::presetGroupShouldBeRemoved, view,
                         &View::presetGroupRemovedFromModel);
        QObject::connect(controller, &Controller::presetGroupShouldBeRenamed, view,
                         &View::presetGroupRenamedFromModel);
        QObject::connect(controller, &Controller::currentPresetsGroupDisplayedShouldUpdate, view,
                         &View::updateCurrentGroup);
    }
};

} // namespace Velora
