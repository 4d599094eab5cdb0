#pragma once

class QWidget;

namespace Velora {

// Draws the widget's plain-widget primitive, which is how a style sheet's background reaches a
// widget that paints itself.
void paintStyledBackground(QWidget* widget);

} // namespace Velora
