/*
 * Builds every symbol as one filled QPainterPath in the 24 x 24 box. Centre lines become areas
 * through a stroker, and areas are combined by union and subtraction, so a mark can be knocked out
 * of a filled container. Marks keep their lines apart from their solid parts; they are scaled
 * about a chosen centre first and get their stroke width only in Mark::area. `contained` puts such
 * a scaled mark inside a container outline, and `withBadge` cuts a gap in a base before adding a
 * corner badge. The glyph helpers take the stroke width `w` from their caller.
 */
#include "console/kit/SymbolGeometry.h"

#include <QPainterPathStroker>
#include <QTransform>

#include <cmath>

namespace vigilex::kit::symbols {

// Winding fill keeps the overlapping pieces of a stroke filled, such as where a line crosses
// itself. simplified() then merges them into non-overlapping outlines before the area is united
// with or subtracted from others.
QPainterPath strokeArea(const QPainterPath &centreLine, qreal width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(join);
    QPainterPath area = stroker.createStroke(centreLine);
    area.setFillRule(Qt::WindingFill);
    return area.simplified();
}

// The first point starts the subpath and each later point adds a straight segment. An empty list
// gives an empty path, and `closed` adds the segment back to the first point.
QPainterPath polyline(std::initializer_list<QPointF> points, bool closed)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &p : points) {
        if (first) {
            path.moveTo(p);
            first = false;
        } else {
            path.lineTo(p);
        }
    }
    if (closed) {
        path.closeSubpath();
    }
    return path;
}

QPainterPath disc(QPointF centre, qreal radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

// A radius of zero or less gives a sharp-cornered rectangle.
QPainterPath rect(qreal x, qreal y, qreal w, qreal h, qreal radius)
{
    QPainterPath path;
    if (radius > 0) {
        path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
    } else {
        path.addRect(QRectF(x, y, w, h));
    }
    return path;
}

// Stroking the circle gives a band of `width` centred on `radius`; for example, radius 9.5 with
// width 1.9 spans from 8.55 to 10.45.
QPainterPath ring(QPointF centre, qreal radius, qreal width)
{
    return strokeArea(disc(centre, radius), width);
}

// The first non-empty part is taken as it is rather than united with an empty path, and each later
// part is united into it. An empty list gives an empty path.
QPainterPath unite(std::initializer_list<QPainterPath> parts)
{
    QPainterPath result;
    result.setFillRule(Qt::WindingFill);
    for (const QPainterPath &part : parts) {
        result = result.isEmpty() ? part : result.united(part);
    }
    return result;
}

// QTransform applies these steps to a point in reverse order: shift by -from, scale, then shift to
// `to`, so `from` lands on `to`. For example, scale 0.5 from (12,12) to (12,14) maps (20,12) to
// (8,0), then (4,0), then (16,14).
QPainterPath mapped(const QPainterPath &path, qreal scale, QPointF to, QPointF from)
{
    QTransform t;
    t.translate(to.x(), to.y());
    t.scale(scale, scale);
    t.translate(-from.x(), -from.y());
    return t.map(path);
}

// Maps x to 24 - x, flipping the path left to right within the box; for example, x 5 becomes 19.
QPainterPath mirrored(const QPainterPath &path)
{
    QTransform t;
    t.translate(kBox, 0);
    t.scale(-1, 1);
    return t.map(path);
}

Mark checkmark()
{
    return {polyline({{5, 12.5}, {10, 17.5}, {19, 6.5}}), {}};
}

Mark xmark()
{
    QPainterPath lines = polyline({{6, 6}, {18, 18}});
    lines.addPath(polyline({{18, 6}, {6, 18}}));
    return {lines, {}};
}

// The dot is a solid disc, so it scales with the mark but does not grow with the stroke width.
Mark exclamationmark()
{
    return {polyline({{12, 4}, {12, 14}}), disc({12, 19.5}, 1.7)};
}

Mark questionmark()
{
    QPainterPath p;
    p.moveTo(8, 8.5);
    p.cubicTo(8, 5.5, 10, 4, 12, 4);
    p.cubicTo(14.5, 4, 16, 5.7, 16, 8);
    p.cubicTo(16, 10.8, 12, 11, 12, 14.5);
    return {p, disc({12, 19.5}, 1.7)};
}

Mark plus()
{
    QPainterPath lines = polyline({{12, 4.5}, {12, 19.5}});
    lines.addPath(polyline({{4.5, 12}, {19.5, 12}}));
    return {lines, {}};
}

Mark minus()
{
    return {polyline({{4.5, 12}, {19.5, 12}}), {}};
}

Mark info()
{
    return {polyline({{12, 10.5}, {12, 19.5}}), disc({12, 5}, 1.8)};
}

// Solids only, so Mark::area ignores the width it is given.
Mark pauseBars()
{
    return {{}, unite({rect(6.5, 4.5, 3.8, 15, 1), rect(13.7, 4.5, 3.8, 15, 1)})};
}

Mark playTriangle()
{
    return {{}, polyline({{7.5, 4.5}, {19.5, 12}, {7.5, 19.5}}, true)};
}

Mark ellipsis()
{
    return {{}, unite({disc({5.5, 12}, 2), disc({12, 12}, 2), disc({18.5, 12}, 2)})};
}

Mark arrowDown()
{
    QPainterPath lines = polyline({{12, 4}, {12, 19}});
    lines.addPath(polyline({{6, 13}, {12, 19}, {18, 13}}));
    return {lines, {}};
}

Mark arrowUp()
{
    QPainterPath lines = polyline({{12, 5}, {12, 20}});
    lines.addPath(polyline({{6, 11}, {12, 5}, {18, 11}}));
    return {lines, {}};
}

QPainterPath arrowHead(QPointF at, QPointF direction, qreal length, qreal halfWidth)
{
    const qreal norm = std::hypot(direction.x(), direction.y());
    const QPointF d = norm > 0 ? direction / norm : QPointF(1, 0);
    const QPointF n(-d.y(), d.x());
    return polyline({at + d * length, at + n * halfWidth, at - n * halfWidth}, true);
}

// In Qt's y-down angles a point on the circle sits at (cos a, -sin a), and moving clockwise means
// decreasing the angle, which gives the direction (sin a, cos a). For example, 90 degrees (top)
// gives (1,0), moving right, and 0 degrees gives (0,1), moving down.
QPointF clockwiseTangent(qreal degrees)
{
    const qreal a = degrees * M_PI / 180.0;
    return {std::sin(a), std::cos(a)};
}

// A negative sweep in arcTo runs clockwise. The head sits at the arc's end point and points along
// the tangent there. arrowClockwise starts at 45 degrees and ends at 45 - 285 = -240, the same as
// 120 degrees, on the upper left.
Mark clockwiseArc(const QRectF &box, qreal fromDegrees, qreal sweepDegrees)
{
    QPainterPath arc;
    arc.arcMoveTo(box, fromDegrees);
    arc.arcTo(box, fromDegrees, -sweepDegrees);
    const qreal endDegrees = fromDegrees - sweepDegrees;
    return {arc, arrowHead(arc.currentPosition(), clockwiseTangent(endDegrees))};
}

Mark arrowClockwise()
{
    return clockwiseArc(QRectF(4.5, 4.5, 15, 15), 45, 285);
}

Mark pencil()
{
    QPainterPath body = polyline({{15.5, 3.5}, {20.5, 8.5}, {8.5, 20.5}, {3.5, 20.5}, {3.5, 15.5}}, true);
    body.addPath(polyline({{13, 6}, {18, 11}}));
    return {body, {}};
}

Mark clockHands()
{
    return {polyline({{12, 6.5}, {12, 12}, {16, 14.5}}), {}};
}

// The eight teeth are the same rectangle rotated in 45-degree steps about the centre. Each tooth
// spans y -10.5 to -5.5 from the centre, so it overlaps the radius-7.2 disc and joins it. The
// radius-3.2 hole is cut last. The result is solid only, so the width is unused.
Mark gear()
{
    QPainterPath body = disc(kCentre, 7.2);
    for (int i = 0; i < 8; ++i) {
        QTransform t;
        t.translate(12, 12);
        t.rotate(i * 45.0);
        body = body.united(t.map(rect(-1.9, -10.5, 3.8, 5, 1)));
    }
    return {{}, body.subtracted(disc(kCentre, 3.2))};
}

// The vertices sit at 22.5 + 45i degrees, so each edge is centred on a multiple of 45 degrees,
// leaving flat sides at the top, bottom, left and right.
QPainterPath octagon(qreal radius)
{
    QPainterPath path;
    for (int i = 0; i < 8; ++i) {
        const qreal a = (22.5 + i * 45.0) * M_PI / 180.0;
        const QPointF p(12 + radius * std::cos(a), 12 + radius * std::sin(a));
        i == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

QPainterPath triangleOutline()
{
    return polyline({{12, 3}, {22, 20.5}, {2, 20.5}}, true);
}

QPainterPath shieldOutline()
{
    QPainterPath p;
    p.moveTo(12, 2.5);
    p.lineTo(20, 5.5);
    p.lineTo(20, 11);
    p.cubicTo(20, 16.2, 16.6, 19.8, 12, 21.8);
    p.cubicTo(7.4, 19.8, 4, 16.2, 4, 11);
    p.lineTo(4, 5.5);
    p.closeSubpath();
    return p;
}

// There are 24 points, one every 15 degrees, starting straight up at -90 degrees in y-down
// coordinates. They alternate between radius 10.5 and 8.8, giving 12 points on the seal's edge.
QPainterPath sealOutline()
{
    QPainterPath path;
    for (int i = 0; i < 24; ++i) {
        const qreal a = (i * 15.0 - 90.0) * M_PI / 180.0;
        const qreal r = (i % 2 == 0) ? 10.5 : 8.8;
        const QPointF p(12 + r * std::cos(a), 12 + r * std::sin(a));
        i == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

QPainterPath squareOutline()
{
    return rect(3, 3, 18, 18, 4.5);
}

// A speech bubble: a rounded body with a tail at its lower left.
QPainterPath bubbleOutline()
{
    // The tail triangle overlaps the body's lower left, and simplified() merges the two into one
    // outline.
    QPainterPath body = rect(2.5, 3, 19, 14.5, 5);
    return body.united(polyline({{6.5, 15}, {5.5, 21.5}, {11.5, 16.5}}, true)).simplified();
}

// An enum value the switch does not handle gives an empty path.
QPainterPath containerShape(Container c)
{
    switch (c) {
    case Container::circle:
        return disc(kCentre, 10);
    case Container::octagon:
        return octagon(10.5);
    case Container::triangle:
        return triangleOutline();
    case Container::shield:
        return shieldOutline();
    case Container::seal:
        return sealOutline();
    case Container::square:
        return squareOutline();
    case Container::bubble:
        return bubbleOutline();
    }
    return {};
}

// By default the mark is scaled to 0.52 about the box centre. The triangle, shield and bubble move
// it to their own centre and shrink it, e.g. to 0.45 at (12,14) for the triangle. When filled, the
// mark is cut out of the shape; when outlined, the outline's stroke and the mark are united.
QPainterPath contained(const Mark &mark, Container c, bool filled, qreal w)
{
    const QPainterPath shape = containerShape(c);
    QPointF markCentre = kCentre;
    qreal scale = 0.52;
    if (c == Container::triangle) {
        markCentre = QPointF(12, 14);
        scale = 0.45;
    } else if (c == Container::shield) {
        markCentre = QPointF(12, 11.5);
        scale = 0.48;
    } else if (c == Container::bubble) {
        markCentre = QPointF(12, 10.25);
        scale = 0.45;
    }
    const QPainterPath inner = mark.scaled(scale, markCentre).area(w);
    if (filled) {
        // Round the corners of polygonal containers with a stroke of their own outline.
        QPainterPath solid = shape;
        // A circle has no corners, so it keeps its plain radius-10 disc.
        if (c != Container::circle) {
            solid = unite({shape, strokeArea(shape, w)});
        }
        return solid.subtracted(inner);
    }
    return unite({strokeArea(shape, w), inner});
}

// The base is cleared within radius + 1.6 of the badge centre; with the defaults that is 6.8,
// leaving a 1.6 gap around the badge.
QPainterPath withBadge(const QPainterPath &base, const QPainterPath &badge, QPointF at, qreal radius)
{
    return unite({base.subtracted(disc(at, radius + 1.6)), badge});
}

// The mark is scaled by radius / 12 * 1.25 about the badge centre, about 0.54 for radius 5.2, and
// then cut out of the badge disc.
QPainterPath filledBadge(const Mark &mark, QPointF at, qreal radius, qreal w)
{
    return disc(at, radius).subtracted(mark.scaled(radius / 12.0 * 1.25, at).area(w));
}

// The second polyline is the folded corner, drawn inside the page's cut top-right edge.
QPainterPath docOutline(qreal w)
{
    QPainterPath page = polyline({{5, 2.5}, {14, 2.5}, {19, 7.5}, {19, 21.5}, {5, 21.5}}, true);
    page.addPath(polyline({{14, 2.5}, {14, 7.5}, {19, 7.5}}));
    return strokeArea(page, w);
}

// The lines are stroked at 85% of `w`, thinner than the outlines they sit in.
QPainterPath textLines(std::initializer_list<std::pair<QPointF, QPointF>> lines, qreal w)
{
    QPainterPath p;
    for (const auto &[a, b] : lines) {
        p.addPath(polyline({a, b}));
    }
    return strokeArea(p, w * 0.85);
}

QPainterPath folderShape()
{
    return polyline({{2.5, 5}, {9.5, 5}, {11.5, 7.5}, {21.5, 7.5}, {21.5, 19.5}, {2.5, 19.5}}, true);
}

QPainterPath bellShape()
{
    QPainterPath p;
    p.moveTo(6, 16.5);
    p.lineTo(6, 11);
    p.cubicTo(6, 7, 8.6, 4.3, 12, 4.3);
    p.cubicTo(15.4, 4.3, 18, 7, 18, 11);
    p.lineTo(18, 16.5);
    p.lineTo(20, 18.5);
    p.lineTo(4, 18.5);
    p.closeSubpath();
    return p;
}

QPainterPath bell(bool filled, qreal w)
{
    QPainterPath clapper;
    clapper.moveTo(9.5, 20.3);
    clapper.cubicTo(9.5, 22.3, 14.5, 22.3, 14.5, 20.3);
    clapper.closeSubpath();
    // The filled body is the shape united with its own stroke, so its outer edge matches the
    // outlined bell. The clapper is a closed solid, and the handle is a short stroke above y 4.3.
    QPainterPath body = filled ? unite({bellShape(), strokeArea(bellShape(), w)}) : strokeArea(bellShape(), w);
    return unite({body, clapper, strokeArea(polyline({{12, 2.5}, {12, 4.3}}), w)});
}

// A band 2.6 times `w` wide is cut along the diagonal before the slash of width `w` is added,
// which leaves 0.8w of clear space on each side of the slash.
QPainterPath slashed(const QPainterPath &base, qreal w)
{
    const QPainterPath slash = polyline({{3.5, 3.5}, {20.5, 20.5}});
    return unite({base.subtracted(strokeArea(slash, w * 2.6)), strokeArea(slash, w)});
}

// Two 90-degree arcs, from 45 to 135 degrees, are centred on (12,18) at radii 9 and 5.8, above a
// dot of radius 2 at (12,17.5).
QPainterPath wifiArcs(qreal w)
{
    QPainterPath arcs;
    for (const qreal r : {9.0, 5.8}) {
        const QRectF box(12 - r, 18 - r, 2 * r, 2 * r);
        QPainterPath arc;
        arc.arcMoveTo(box, 45);
        arc.arcTo(box, 45, 90);
        arcs.addPath(arc);
    }
    return unite({strokeArea(arcs, w), disc({12, 17.5}, 2)});
}

// When filled, the hands are knocked out of a radius-10 disc. When outlined, they are united with
// a ring at radius 9.5.
QPainterPath clockFace(bool filled, qreal w)
{
    if (filled) {
        return disc(kCentre, 10).subtracted(clockHands().area(w));
    }
    return unite({ring(kCentre, 9.5, w), clockHands().area(w)});
}

QPainterPath heartShape()
{
    QPainterPath p;
    p.moveTo(12, 20.5);
    p.cubicTo(5, 15.5, 2.5, 12.5, 2.5, 8.8);
    p.cubicTo(2.5, 5.8, 4.8, 3.8, 7.4, 3.8);
    p.cubicTo(9.5, 3.8, 11.1, 5, 12, 6.6);
    p.cubicTo(12.9, 5, 14.5, 3.8, 16.6, 3.8);
    p.cubicTo(19.2, 3.8, 21.5, 5.8, 21.5, 8.8);
    p.cubicTo(21.5, 12.5, 19, 15.5, 12, 20.5);
    p.closeSubpath();
    return p;
}

QPainterPath appTile(bool filled, qreal w)
{
    const QPainterPath tile = rect(3.5, 3.5, 17, 17, 4.5);
    return filled ? tile : strokeArea(tile, w);
}

// The solid 4.5-high band is the calendar's header, drawn over the top of the stroked body. The
// two short strokes stand up from it.
QPainterPath calendar(qreal w)
{
    return unite({strokeArea(rect(3, 5, 18, 16, 3), w), rect(3, 5, 18, 4.5, 2.5),
                  strokeArea(polyline({{8, 2.5}, {8, 6}}), w), strokeArea(polyline({{16, 2.5}, {16, 6}}), w)});
}

QPainterPath buildingShape(qreal w)
{
    QPainterPath walls = polyline({{3, 21}, {3, 5}, {12, 3}, {12, 21}});
    walls.addPath(polyline({{12, 9}, {21, 11}, {21, 21}}));
    walls.addPath(polyline({{2, 21}, {22, 21}}));
    QPainterPath windows;
    for (const qreal y : {8.0, 12.0, 16.0}) {
        windows.addPath(rect(5.5, y, 1.6, 1.8));
        windows.addPath(rect(8.4, y, 1.6, 1.8));
    }
    windows.addPath(rect(15, 14, 1.6, 1.8));
    windows.addPath(rect(17.8, 14, 1.6, 1.8));
    return unite({strokeArea(walls, w), windows});
}

// The path is left open: it is a centre line to be stroked. Its control points sit 1.32 times
// `halfWidth` above `top`, which rounds the arch.
QPainterPath shackle(qreal bottom, qreal top, qreal halfWidth)
{
    QPainterPath p;
    p.moveTo(12 - halfWidth, bottom);
    p.lineTo(12 - halfWidth, top);
    p.cubicTo(12 - halfWidth, top - 2 * halfWidth * 0.66, 12 + halfWidth, top - 2 * halfWidth * 0.66, 12 + halfWidth,
              top);
    p.lineTo(12 + halfWidth, bottom);
    return p;
}

QPainterPath globeShape(qreal w)
{
    QPainterPath lines = polyline({{2.5, 12}, {21.5, 12}});
    lines.addEllipse(kCentre, 4.5, 9.5);
    return unite({ring(kCentre, 9.5, w), strokeArea(lines, w * 0.8)});
}

// Each radius gives two 90-degree arcs about (12, centreY): one from 135 to 225 degrees on the
// left and one from -45 to 45 degrees on the right.
QPainterPath radiowaves(qreal centreY, std::initializer_list<qreal> radii, qreal w)
{
    QPainterPath waves;
    for (const qreal r : radii) {
        const QRectF box(12 - r, centreY - r, 2 * r, 2 * r);
        for (const qreal from : {135.0, -45.0}) {
            QPainterPath arc;
            arc.arcMoveTo(box, from);
            arc.arcTo(box, from, 90);
            waves.addPath(arc);
        }
    }
    return strokeArea(waves, w);
}

QPainterPath driveShape(qreal top, QPointF light, qreal w, qreal lightRadius)
{
    return unite({strokeArea(rect(2.5, top, 19, 10, 2.5), w), disc(light, lightRadius)});
}

// The drive's top edge is at y 5 with its light at (7,10). The badge disc has radius 5.2 at
// (18.5,18.5), and its mark is stroked at 0.9w.
QPainterPath driveWithBadge(const Mark &mark, qreal w)
{
    return withBadge(driveShape(5, {7, 10}, w, 1.2), filledBadge(mark, {18.5, 18.5}, 5.2, w * 0.9), {18.5, 18.5}, 5.2);
}

} // namespace vigilex::kit::symbols
