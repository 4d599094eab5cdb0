#include "records/WidgetImages.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initWidgetsResource()
{
    Q_INIT_RESOURCE(widgets);
}

namespace Velora {

void registerWidgetImages()
{
    static const bool registered = (initWidgetsResource(), true);
    Q_UNUSED(registered);
}

} // namespace Velora
