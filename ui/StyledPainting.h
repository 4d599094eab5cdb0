#pragma once

// The widgets' painters draw rectangle edges and row frames as the lists below the ui do.
#include "records/ListRowPainting.h"

class QWidget;

namespace Velora {

// Draws the widget's plain-widget primitive, which is how a style sheet's background reaches a
// widget that paints itself.
void paintStyledBackground(QWidget* widget);

} // namespace Velora
