#pragma once

#include "model/Controller.h"
#include "model/Model.h"
#include "model/ModelReadLock.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"
#include "tests/support/EventWait.h"
#include "tests/support/RunningSystem.h"

#include <QSignalSpy>
#include <QStringList>

namespace Velora::Test {

// The running system as the views see it: the shot list read under the Model's state lock, and a
// wait until every request sent so far has been answered.
class RunningProject : public RunningSystem
{
public:
    // Once every request sent so far has run and its reports have arrived: the position request
    // records nothing and comes back last. A view that follows the position passes the one it
    // shows.
    bool settle(int position = -1)
    {
        QSignalSpy echo(controller(), &Controller::currentPositionChanged);
        controller()->positionChangedFromUI(position < 0 ? ++m_requests : position);
        return echo.wait(ModelAnswerMs);
    }
    QList<SequenceItem*> shotList() const
    {
        const ModelReadLock lock(controller());
        return model()->shotList();
    }
    // The UUID and path of each clip, as the lists' rows should show them.
    QStringList keys() const
    {
        QStringList lines;
        for (const SequenceItem* item : shotList())
            lines << item->getUuid().toString() + ' ' + item->getAsset()->path;
        return lines;
    }

private:
    int m_requests = 0;
};

} // namespace Velora::Test
