// Draws the widgets' images and writes them with their resource list:
//   velora-draw-widget-images <resources folder>
// The outputs are committed; run this again after changing a picture here.

#include "film/FilmStock.h"
#include "film/GradingTables.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Ink is the outline colour of panel, disc and triangle, so a change to it shows in almost the
// whole set.
const QColor Ink(18, 18, 18);
const QColor Panel(38, 38, 38);
const QColor Rim(70, 70, 70);
const QColor Light(200, 200, 200);
const QColor Accent(0, 122, 171);

// One entry of the output set. The prefix serves both as the folder below the resources folder and
// as the resource prefix in the list.
struct Picture
{
    QString prefix;
    QString name;
    QSize size;
    // Gets a rectangle at the origin in the picture's single size, also when the doubled image is
    // drawn. It runs after pictures() has returned, so it must hold its captures by value.
    std::function<void(QPainter&, const QRectF&)> draw;
    // Also written at twice the size as "<name>@2x", for high-density screens.
    bool doubled = false;
};

// Fills with a vertical gradient and outlines it. The painter keeps this pen and brush afterwards,
// so callers set their own before drawing on top.
void panel(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom, double radius = 3)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(Ink, 1));
    p.setBrush(g);
    // Moving in by half a pixel puts the one-pixel outline on whole pixels, sharp and fully inside
    // r.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void disc(QPainter& p, const QRectF& r, const QColor& inner, const QColor& outer)
{
    // The bright centre sits a sixth of the size up and to the left, which makes the disc look lit
    // from there; past the gradient's radius the outer colour simply continues.
    QRadialGradient g(r.center() - QPointF(r.width() / 6, r.height() / 6), r.width() / 1.5);
    g.setColorAt(0, inner);
    g.setColorAt(1, outer);
    p.setPen(QPen(Ink, 1));
    p.setBrush(g);
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
}

// The corners may come in either direction, as the path is closed and filled whichever way it
// runs. The Ink outline adds half a pixel around the given points.
void triangle(QPainter& p, QPointF a, QPointF b, QPointF c, const QColor& fill)
{
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.setPen(QPen(Ink, 1));
    p.setBrush(fill);
    p.drawPath(path);
}

void resetArrow(QPainter& p, const QRectF& r, const QColor& fill, const QColor& mark)
{
    disc(p, r, fill.lighter(130), fill);
    p.setPen(QPen(mark, 1.5));
    p.setBrush(Qt::NoBrush);
    const QRectF arc = r.adjusted(r.width() * 0.28, r.height() * 0.28, -r.width() * 0.28, -r.height() * 0.28);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from the right. This one starts
    // at the top and runs 270 degrees round to the right, leaving the upper right quarter open;
    // the head sits at the starting end and points into that gap.
    p.drawArc(arc, 90 * 16, 270 * 16);
    triangle(p, QPointF(arc.center().x(), arc.top() - 2), QPointF(arc.center().x() + 3, arc.top()),
             QPointF(arc.center().x(), arc.top() + 2), mark);
}

// Text as the widgets show it: the Arial family (a metric twin where Arial is not installed).
QFont labelFont(int pixelSize, bool bold = true)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    // A pixel size, unlike a point size, does not depend on the screen's resolution, so the labels
    // keep their size wherever the program runs; the painter's scale enlarges them for the doubled
    // pictures.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

// The flags are a plain int because drawText takes them so. Font and pen stay set on the painter
// afterwards.
void label(QPainter& p, const QRectF& r, const QString& text, int flags = Qt::AlignLeft | Qt::AlignVCenter,
           const QColor& colour = QColor(190, 190, 190), int pixelSize = 11)
{
    p.setFont(labelFont(pixelSize));
    p.setPen(colour);
    p.drawText(r, flags, text);
}

// A circular arrow (the reset mark) inside r.
void resetMark(QPainter& p, const QRectF& r, const QColor& mark, double width)
{
    p.setPen(QPen(mark, width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(r, 90 * 16, 270 * 16);
    // The head grows with the arc, unlike the fixed one in resetArrow: an arc 14 wide gets a head
    // reaching 3.9 above and below the line.
    const double head = r.width() * 0.28;
    triangle(p, QPointF(r.center().x() - 0.5, r.top() - head), QPointF(r.center().x() + head, r.top()),
             QPointF(r.center().x() - 0.5, r.top() + head), mark);
}

// A labelled reset button drawn at the size the button shows it.
void resetButton(QPainter& p, const QRectF& r, const QString& text, bool down)
{
    const QRectF face = r.adjusted(3, 3, -3, -3);
    panel(p, face, down ? QColor(44, 44, 44) : QColor(96, 96, 96),
          down ? QColor(34, 34, 34) : QColor(62, 62, 62), 4);
    const QColor mark = down ? Accent.lighter(150) : QColor(225, 225, 225);
    // The arrow follows the face height up to a limit of 14. The 105 x 27 button has a face 21
    // high and an arrow of about 8.8; the 91 x 45 one, which is inset first, has a face 27 high
    // and an arrow of about 11.3.
    const double side = std::min(face.height() * 0.42, 14.0);
    const QRectF arrow(face.left() + 9, face.center().y() - side / 2, side, side);
    resetMark(p, arrow, mark, 1.6);
    // The text starts 6 to the right of the arrow and its box ends 4 short of the face's right
    // edge.
    label(p, QRectF(arrow.right() + 6, face.top(), face.right() - arrow.right() - 10, face.height()), text,
          Qt::AlignLeft | Qt::AlignVCenter, mark, 11);
}

// The disc shows at each angle the hue the grade gives a wheel set to that angle (theta counted
// counter-clockwise from the right, as the wheel's value is), paler toward the centre.
void colourDisc(QPainter& p, const QRectF& r)
{
    p.fillRect(r, QColor(33, 33, 33));
    // Centre and radius are fixed numbers for the 116 x 116 picture and do not follow r, so
    // another picture size needs new ones.
    const QPointF c(58.4, 58.4);
    const double radius = 52;
    // Holds one sample per unit of the picture's single size. As a brush it is laid out from the
    // painter's origin, so sample (x, y) lands on the picture's own pixel (x, y).
    QImage hues(r.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < hues.height(); ++y) {
        for (int x = 0; x < hues.width(); ++x) {
            // Half a pixel is added to measure from the pixel's centre.
            const double dx = x + 0.5 - c.x();
            const double dy = y + 0.5 - c.y();
            float rgb[3];
            // The vertical distance is negated because image rows count downwards while the
            // wheel's angle runs counter-clockwise: a pixel straight above the centre gets +90
            // degrees.
            Velora::hueToRGB(float(std::atan2(-dy, dx)), rgb);
            // Only the hue is taken from the grade's colour. Qt returns -1 for a grey, which has
            // no hue, and the lower limit of 0 below keeps fromHsvF within its range.
            const double hue = QColor::fromRgbF(rgb[0], rgb[1], rgb[2]).hsvHueF();
            // Distance from the centre, held at 1 outside the disc. Saturation runs from 0.15 at
            // the centre to 0.75 at the rim and brightness from 0.42 to 0.64.
            const double out = std::min(1.0, std::hypot(dx, dy) / radius);
            hues.setPixelColor(x, y,
                               QColor::fromHsvF(std::max(0.0, hue), 0.15 + 0.6 * out, 0.42 + 0.22 * out));
        }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QBrush(hues));
    p.drawEllipse(c, radius, radius);
    // The ring is drawn after the fill so that it covers the edge of the sampled colours.
    p.setPen(QPen(Ink, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, radius, radius);
    p.setPen(QPen(QColor(0, 0, 0, 70), 1));
    p.drawLine(QPointF(c.x() - radius, c.y()), QPointF(c.x() + radius, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - radius), QPointF(c.x(), c.y() + radius));
}

void tab(QPainter& p, const QRectF& r, bool on, const QString& number, const QString& name)
{
    // The panel reaches 6 below the picture, so its lower border and rounded corners are cut off
    // and the tab looks joined to the page under it.
    panel(p, r.adjusted(0, 0, 0, 6), on ? QColor(66, 66, 66) : QColor(40, 40, 40),
          on ? QColor(48, 48, 48) : QColor(30, 30, 30), 4);
    if (on)
        p.fillRect(QRectF(r.left() + 4, r.top() + 1, r.width() - 8, 2), Accent);
    const QColor text = on ? QColor(245, 245, 245) : QColor(165, 165, 165);
    const QRectF badge(r.left() + 12, r.center().y() - 9 + 1, 18, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? Accent : QColor(70, 70, 70));
    p.drawEllipse(badge);
    label(p, badge, number, Qt::AlignCenter, text, 11);
    // The name's box ends 4 short of the tab's right edge, whatever the tab's width.
    label(p, QRectF(badge.right() + 8, r.top() + 1, r.right() - badge.right() - 12, r.height()), name,
          Qt::AlignLeft | Qt::AlignVCenter, text, 13);
}

// The names of the group's controls, at the controls' places (x, y, width, height; see the form).
struct GroupLabel
{
    // In the coordinates of the background picture the label is painted on, so a control moved in
    // the form needs its label moved here too.
    QRectF place;
    const char* text;
    int flags;
};

// Stored as int because label and drawText take combined flags in that type.
const int Left = Qt::AlignLeft | Qt::AlignVCenter;
const int Centre = Qt::AlignCenter;

const std::vector<GroupLabel> CameraLabels = {
    {{16, 50, 80, 19}, "EXPOSURE", Left},
    {{16, 80, 80, 19}, "TEMP (K)", Left},
};

const std::vector<GroupLabel> StockLabels = {
    {{16, 15, 134, 27}, "FILM STOCK", Left},    {{16, 67, 166, 19}, "STOCK STRENGTH", Left},
    {{16, 101, 166, 19}, "TONE CURVE", Left},   {{16, 133, 166, 25}, "GRAIN SIZE", Left},
    {{16, 168, 166, 19}, "GRAIN AMOUNT", Left},
};

// The three columns are 116 wide, the width of the colour wheel picture, and start at 15, 141 and
// 268; a wheel moved in the form needs the labels above and below it moved as well.
const std::vector<GroupLabel> WheelLabels = {
    {{16, 8, 250, 20}, "COLOR CORRECTION", Left}, {{15, 31, 116, 17}, "SHADOWS", Centre},
    {{141, 31, 116, 17}, "MIDTONES", Centre},     {{268, 31, 116, 17}, "HIGHLIGHTS", Centre},
    {{15, 171, 116, 17}, "LIFT", Centre},         {{141, 171, 116, 17}, "GAMMA", Centre},
    {{268, 171, 116, 17}, "GAIN", Centre},        {{16, 231, 76, 19}, "SATURATION", Left},
};

void groupLabels(QPainter& p, const std::vector<GroupLabel>& labels,
                 const QColor& colour = QColor(199, 199, 199))
{
    // Places narrower than 90 get the smaller 10-pixel text: EXPOSURE, TEMP (K) and SATURATION.
    for (const GroupLabel& l : labels)
        label(p, l.place, QLatin1String(l.text), l.flags, colour, l.place.width() < 90 ? 10 : 11);
}

void stockBackground(QPainter& p, const QRectF& r, int index, bool blackAndWhite)
{
    // Each index moves the hue on by 0.137, so neighbouring stocks look clearly different, and
    // fmod brings it back into 0..1: index 7 gives 1.029, which becomes 0.029. The index is the
    // place in the stock table, so reordering that table recolours the backgrounds.
    const double hue = std::fmod(0.07 + index * 0.137, 1.0);
    const QColor tint = blackAndWhite ? QColor(58, 58, 58) : QColor::fromHsvF(hue, 0.35, 0.26);
    panel(p, r, tint, QColor(26, 26, 26), 2);
    // A strip of film perforations along the top and bottom edges.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    // Holes 7 wide, 14 apart. At a width of 401 the last one starts at 386 and ends at 393,
    // leaving the same margin of 8 on the right as on the left.
    for (double x = 8; x < r.width() - 8; x += 14) {
        p.drawRoundedRect(QRectF(x, 4, 7, 5), 1, 1);
        p.drawRoundedRect(QRectF(x, r.height() - 9, 7, 5), 1, 1);
    }
    // Drawn last so that the text lies on top of the tint and the perforations.
    groupLabels(p, StockLabels);
}

void checkbox(QPainter& p, const QRectF& r, bool on)
{
    panel(p, r, QColor(30, 30, 30), QColor(48, 48, 48), 2);
    if (on) {
        p.setPen(QPen(Light, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The tick is placed from the origin, not from r's corner, so r must start at (0, 0). In
        // the 16 x 16 box it runs (4, 8), (7, 12), (13, 3).
        p.drawPolyline(QPolygonF({QPointF(4, r.height() / 2), QPointF(r.width() / 2 - 1, r.height() - 4),
                                  QPointF(r.width() - 3, 3)}));
    }
}

void playSymbol(QPainter& p, const QRectF& r, const QColor& c)
{
    // Uses only r's size, so r must start at the origin. In the 24 x 24 square the corners are
    // (8.64, 6), (8.64, 18) and (18, 12).
    triangle(p, QPointF(r.width() * 0.36, r.height() * 0.25), QPointF(r.width() * 0.36, r.height() * 0.75),
             QPointF(r.width() * 0.75, r.height() * 0.5), c);
}

// The transport buttons' faces, at the buttons' icon size; the painter is left on the symbol's
// 24 x 24 square, enlarged to 30 x 30 in the middle.
const QSize TransportButton(70, 43);

void transportFace(QPainter& p, const QRectF& r, const QColor& face)
{
    // The face has to come before the move and scale below, as it is laid out in the button's own
    // coordinates.
    panel(p, r.adjusted(1, 1, -1, -1), face.lighter(125), face.darker(115), 4);
    // For the 70 x 43 button this moves the origin to (20, 6.5); 24 units at 1.25 then cover 30.
    // The change stays on the painter, which does no harm because main gives each image a new one.
    p.translate((r.width() - 30) / 2, (r.height() - 30) / 2);
    p.scale(1.25, 1.25);
}

// Builds the list that main draws and writes out in this order. Pictures of one prefix stand
// together, which gives each prefix a single block in the resource list.
std::vector<Picture> pictures()
{
    std::vector<Picture> list;
    auto add = [&list](const char* prefix, const QString& name, QSize size,
                       std::function<void(QPainter&, const QRectF&)> draw, bool doubled = false) {
        list.push_back(Picture{QLatin1String(prefix), name, size, std::move(draw), doubled});
    };
    // The drawing functions below copy these colours, since the locals are gone by the time main
    // calls them.
    const QColor button(72, 72, 72);
    const QColor pressed(46, 46, 46);

    add("images", "color_knob", {13, 13},
        [](QPainter& p, const QRectF& r) { disc(p, r, QColor(240, 240, 240), QColor(150, 150, 150)); });
    add("images", "reset_released", {16, 16},
        [=](QPainter& p, const QRectF& r) { resetArrow(p, r, button, Light); });
    add("images", "reset_pressed", {16, 16},
        [=](QPainter& p, const QRectF& r) { resetArrow(p, r, pressed, Accent.lighter(140)); });
    // The two large reset buttons, at the sizes their forms give them.
    for (const bool down : {false, true}) {
        // Both states come from one drawing function, so the released and pressed pictures keep
        // the same layout and differ only in name and colours.
        add(
            "images", down ? "btn_reset_pressed" : "btn_reset_released", {105, 27},
            [=](QPainter& p, const QRectF& r) { resetButton(p, r, QStringLiteral("RESET ALL"), down); },
            true);
        add(
            "images", down ? "reset_down" : "reset_up", {91, 45},
            [=](QPainter& p, const QRectF& r) {
                // The extra inset leaves a transparent border: with resetButton's own margin of 3,
                // the visible face is 77 x 27 inside the 91 x 45 picture.
                resetButton(p, r.adjusted(4, 6, -4, -6), QStringLiteral("RESET"), down);
            },
            true);
    }
    add("images", "color_wheels_bg", {116, 116}, colourDisc);
    add("images", "level_slider_bg", {358, 19}, [](QPainter& p, const QRectF& r) {
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, QColor(10, 10, 10));
        g.setColorAt(1, QColor(210, 210, 210));
        p.fillRect(r, Panel);
        // The track keeps 15 free at each end, half the width of the 30-wide level_arrow, whose
        // tip is at 15: an arrow flush with the picture's left edge points at the start of the
        // gradient.
        p.fillRect(QRectF(15, 8, r.width() - 30, 3), g);
    });
    add("images", "level_arrow", {30, 18}, [](QPainter& p, const QRectF& r) {
        triangle(p, QPointF(15, 1), QPointF(4, r.height() - 1), QPointF(26, r.height() - 1),
                 QColor(170, 170, 170));
    });
    add("images", "histogram_bg", {358, 119}, [](QPainter& p, const QRectF& r) {
        p.fillRect(r, QColor(24, 24, 24));
        p.setPen(QPen(QColor(48, 48, 48), 1, Qt::DotLine));
        for (int i = 1; i < 4; ++i) {
            // Quarter lines between margins of 16: at a width of 358 they fall on 97.5, 179 and
            // 260.5. Only the three inner ones are drawn.
            const double x = 16 + i * (r.width() - 32) / 4;
            p.drawLine(QPointF(x, 2), QPointF(x, r.height() - 2));
        }
        p.setPen(QPen(Rim, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    });
    add("images", "play_knob", {24, 24}, [](QPainter& p, const QRectF& r) {
        disc(p, r.adjusted(3, 3, -3, -3), QColor(230, 230, 230), QColor(120, 120, 120));
        p.setPen(Qt::NoPen);
        p.setBrush(Accent);
        p.drawEllipse(r.center(), 2.5, 2.5);
    });
    // The upright edge is on the left here and on the right in handle_end, which is the mirror
    // image.
    add("images", "handle_start", {27, 23}, [](QPainter& p, const QRectF& r) {
        triangle(p, QPointF(0.5, 0.5), QPointF(0.5, r.height() - 0.5),
                 QPointF(r.width() - 0.5, r.height() - 0.5), QColor(150, 150, 150));
    });
    add("images", "handle_end", {27, 23}, [](QPainter& p, const QRectF& r) {
        triangle(p, QPointF(r.width() - 0.5, 0.5), QPointF(r.width() - 0.5, r.height() - 0.5),
                 QPointF(0.5, r.height() - 0.5), QColor(150, 150, 150));
    });
    // The visible handle is 19 wide, centred in the 35-wide picture with 8 transparent on each
    // side.
    add("images", "handle_white", {35, 19}, [](QPainter& p, const QRectF& r) {
        panel(p, r.adjusted(8, 1, -8, -1), QColor(235, 235, 235), QColor(170, 170, 170), 3);
    });
    add("images", "long_slider_bg", {200, 24}, [](QPainter& p, const QRectF& r) {
        p.fillRect(r, QColor(28, 28, 28));
        panel(p, QRectF(10, 9, r.width() - 20, 6), QColor(14, 14, 14), QColor(44, 44, 44), 3);
    });
    add("images", "icon_logo", {128, 128}, [](QPainter& p, const QRectF& r) {
        disc(p, r.adjusted(4, 4, -4, -4), QColor(70, 70, 70), QColor(24, 24, 24));
        p.setPen(QPen(Accent, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(38, 40), QPointF(64, 92), QPointF(90, 40)}));
    });
    // The window paints it at its top left, under the menu bar (about 21 px) and left of the tabs
    // (200 px): the mark sits in the band between them.
    add("images", "logo", {196, 72}, [](QPainter& p, const QRectF&) {
        // Starts 10 below the menu bar's lower edge. The text box ends at 188, inside the
        // picture's 196, so nothing runs under the tabs.
        const double top = 31;
        p.setPen(QPen(Accent, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(10, top), QPointF(22, top + 24), QPointF(34, top)}));
        p.setPen(QPen(QColor(120, 120, 120), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(28, top + 24), QPointF(40, top));
        label(p, QRectF(48, top - 4, 140, 32), QStringLiteral("VELORA"), Qt::AlignLeft | Qt::AlignVCenter,
              QColor(215, 215, 215), 22);
    });
    add("images", "drop_arrow", {21, 19}, [](QPainter& p, const QRectF&) {
        triangle(p, QPointF(6, 7), QPointF(15, 7), QPointF(10.5, 12), Light);
    });
    add("images", "checkbox_off", {16, 16}, [](QPainter& p, const QRectF& r) { checkbox(p, r, false); });
    add("images", "checkbox_on", {16, 16}, [](QPainter& p, const QRectF& r) { checkbox(p, r, true); });
    // Draws the unpressed set and then the pressed set; down picks the name, the face and the mark
    // colour. Only the zoom and bypass buttons are also written at twice the size.
    for (const bool down : {false, true}) {
        const QColor face = down ? pressed : button;
        const QColor mark = down ? Accent.lighter(140) : Light;
        add(
            "images", down ? "zoom_pressed" : "zoom_unpressed", TransportButton,
            [=](QPainter& p, const QRectF& r) {
                transportFace(p, r, face);
                p.setPen(QPen(mark, 2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QPointF(10, 10), 5, 5);
                p.drawLine(QPointF(14, 14), QPointF(19, 19));
            },
            true);
        add(
            "images", down ? "bypass_pressed" : "bypass_unpressed", TransportButton,
            [=](QPainter& p, const QRectF& r) {
                transportFace(p, r, face);
                p.setPen(QPen(mark, 2));
                p.drawLine(QPointF(5, 12), QPointF(19, 12));
                // The upper half of an ellipse centred on y = 12, so the arch stands on the line
                // drawn just before it.
                p.drawArc(QRectF(8, 6, 8, 12), 0, 180 * 16);
            },
            true);
        add("images", down ? "button_list_on_bg" : "button_list_off_bg", {24, 24},
            [=](QPainter& p, const QRectF& r) {
                panel(p, r, face.lighter(115), face);
                p.setPen(QPen(mark, 2));
                // Three lines, at 7, 12 and 17, centred in the 24-high button.
                for (int y = 7; y <= 17; y += 5)
                    p.drawLine(QPointF(6, y), QPointF(18, y));
            });
        add("images", down ? "button_icon_on_bg" : "button_icon_off_bg", {24, 24},
            [=](QPainter& p, const QRectF& r) {
                panel(p, r, face.lighter(115), face);
                p.setPen(Qt::NoPen);
                p.setBrush(mark);
                for (int y : {6, 13})
                    for (int x : {6, 13})
                        p.drawRect(QRectF(x, y, 5, 5));
            });
        add("images", down ? "cycle_left_down" : "cycle_left_up", {16, 16},
            [=](QPainter& p, const QRectF& r) {
                panel(p, r, face.lighter(115), face);
                triangle(p, QPointF(10, 4), QPointF(10, 12), QPointF(5, 8), mark);
            });
        add("images", down ? "cycle_right_down" : "cycle_right_up", {16, 16},
            [=](QPainter& p, const QRectF& r) {
                panel(p, r, face.lighter(115), face);
                triangle(p, QPointF(6, 4), QPointF(6, 12), QPointF(11, 8), mark);
            });
    }
    add(
        "images", "play_unpressed", TransportButton,
        [=](QPainter& p, const QRectF& r) {
            transportFace(p, r, button);
            // Passes the symbol's 24 x 24 square instead of r, because transportFace has already
            // moved and scaled the painter to it; the button's own r would make the symbol far too
            // large.
            playSymbol(p, QRectF(0, 0, 24, 24), Light);
        },
        true);
    add(
        "images", "pause_unpressed", TransportButton,
        [=](QPainter& p, const QRectF& r) {
            transportFace(p, r, button);
            // The two bars, 8 to 11 and 13 to 16, lie evenly about the square's middle at 12.
            p.fillRect(QRectF(8, 6, 3, 12), Light);
            p.fillRect(QRectF(13, 6, 3, 12), Light);
        },
        true);
    add("images", "show_in_folder", {16, 16}, [](QPainter& p, const QRectF&) {
        panel(p, QRectF(1, 4, 14, 10), QColor(150, 150, 150), QColor(100, 100, 100), 1);
        p.fillRect(QRectF(2, 2, 5, 2), QColor(150, 150, 150));
    });
    add("images", "camera_display_bg", {120, 22},
        [](QPainter& p, const QRectF& r) { panel(p, r, QColor(16, 16, 16), QColor(30, 30, 30)); });
    add("images", "stock_display_bg", {60, 22},
        [](QPainter& p, const QRectF& r) { panel(p, r, QColor(16, 16, 16), QColor(30, 30, 30)); });
    add("images", "grain_chooser_bg", {120, 22},
        [](QPainter& p, const QRectF& r) { panel(p, r, QColor(52, 52, 52), QColor(36, 36, 36)); });
    add("icons", "branch-closed", {9, 9}, [](QPainter& p, const QRectF&) {
        triangle(p, QPointF(2, 1), QPointF(2, 8), QPointF(7, 4.5), Light);
    });
    add("icons", "branch-open", {9, 9}, [](QPainter& p, const QRectF&) {
        triangle(p, QPointF(1, 2), QPointF(8, 2), QPointF(4.5, 7), Light);
    });
    add("ico", "favorites", {16, 16}, [](QPainter& p, const QRectF&) {
        QPolygonF star;
        // Ten corners 36 degrees apart, alternating between radius 7 and 3. The first angle is -90
        // degrees, which points up because y grows downwards, so the star starts at its tip (8,
        // 1.5).
        for (int i = 0; i < 10; ++i) {
            const double a = -M_PI / 2 + i * M_PI / 5;
            const double radius = i % 2 ? 3.0 : 7.0;
            star << QPointF(8 + radius * std::cos(a), 8.5 + radius * std::sin(a));
        }
        p.setPen(QPen(Ink, 1));
        p.setBrush(QColor(205, 170, 60));
        p.drawPolygon(star);
    });
    // The tab texts are empty: these images carry the pages' names.
    const int tabWidths[] = {213, 187, 144};
    const char* tabNames[] = {"CLIP BROWSER", "GRADING", "RENDER"};
    for (int t = 0; t < 3; ++t) {
        for (const bool on : {true, false}) {
            const QString name = QLatin1String(tabNames[t]);
            // Tabs are numbered from 1 in both the file name and the badge: the first pair is
            // tab_1_on_bg and tab_1_off_bg. The picture for the on state is 2 taller.
            add("widget_bg", QStringLiteral("tab_%1_%2_bg").arg(t + 1).arg(on ? "on" : "off"),
                {tabWidths[t], on ? 46 : 44},
                [=](QPainter& p, const QRectF& r) { tab(p, r, on, QString::number(t + 1), name); });
        }
    }
    add("widget_bg", "camera_bg", {401, 118}, [](QPainter& p, const QRectF& r) {
        panel(p, r, QColor(44, 44, 44), QColor(30, 30, 30), 2);
        groupLabels(p, CameraLabels);
    });
    add("widget_bg", "color_corrector_bg", {401, 266}, [](QPainter& p, const QRectF& r) {
        panel(p, r, QColor(42, 42, 42), QColor(28, 28, 28), 2);
        groupLabels(p, WheelLabels);
    });
    int index = 0;
    for (const Velora::FilmStock& stock : Velora::FilmStockTable) {
        // The flag and the index are copied out so that the drawing function holds plain values
        // instead of the loop's reference and the counter that moves on.
        const bool bw = stock.blackAndWhite;
        const int i = index++;
        // The stock code becomes part of the file name, so each code must be unique, or a later
        // stock overwrites the picture of an earlier one.
        add("widget_bg", QStringLiteral("stock_bg_%1").arg(QLatin1String(stock.code)), {401, 214},
            [=](QPainter& p, const QRectF& r) { stockBackground(p, r, i, bw); });
    }
    return list;
}

bool save(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves the previous file as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    // The drawing functions paint text, which needs a GUI application to exist first. It also
    // takes Qt's own options, such as -platform, out of argc and argv, which is why the argument
    // count is tested only afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: velora-draw-widget-images <resources folder>\n";
        // Exit code 2 means wrong usage; 1 means that an image or the list could not be written.
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    QString qrc;
    QTextStream list(&qrc);
    list << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n";
    QString prefix;
    for (const Picture& picture : pictures()) {
        // A change of prefix closes the open block and starts the next one. The empty prefix
        // before the first picture means there is nothing to close yet.
        if (picture.prefix != prefix) {
            if (!prefix.isEmpty())
                list << "    </qresource>\n";
            prefix = picture.prefix;
            list << "    <qresource prefix=\"/" << prefix << "\">\n";
        }
        // Also creates the resources folder itself when it is absent. The result is not tested
        // here; without the folder, saving the image fails and ends the run.
        root.mkpath(picture.prefix);
        for (const int scale : {1, 2}) {
            if (scale == 2 && !picture.doubled)
                continue;
            QImage image(picture.size * scale, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                // The inner scope ends the painter before the image is saved, so that painting is
                // finished and the image released.
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::TextAntialiasing);
                // Lets the drawing function work in the single size for both images; shapes and
                // text are drawn afresh at the larger scale rather than enlarged from pixels.
                painter.scale(scale, scale);
                picture.draw(painter, QRectF(QPointF(0, 0), QSizeF(picture.size)));
            }
            const QString name = picture.name + (scale == 2 ? QStringLiteral("@2x") : QString());
            const QString file = picture.prefix + "/" + name + ".png";
            if (!image.save(root.filePath(file), "PNG")) {
                QTextStream(stderr) << "cannot write " << root.filePath(file) << "\n";
                return 1;
            }
            // The alias has no extension, so the program asks for :/images/logo while the file on
            // disk is images/logo.png.
            list << "        <file alias=\"" << name << "\">" << file << "</file>\n";
        }
    }
    list << "    </qresource>\n</RCC>\n";
    // The stream buffers its text, so without the flush the string read below could lack its end.
    list.flush();
    // Written only after every image has been saved, so a run that stops early leaves the earlier
    // list in place.
    return save(root.filePath("widgets.qrc"), qrc.toUtf8()) ? 0 : 1;
}
