#include "console/kit/SymbolIcons.h"

#include "console/kit/TextStyles.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPalette>
#include <QPixmap>
#include <QTransform>

#include <cmath>
#include <functional>
#include <vector>

namespace vigilex::kit {

namespace {

// ---------------------------------------------------------------------------------------------------
// Geometry. Every symbol is one filled area in a 24 x 24 box; strokes are turned into areas so that
// marks can be knocked out of filled shapes ("checkmark.circle.fill") by subtraction.

constexpr qreal kBox = 24.0;
const QPointF kCentre(12, 12);

QPainterPath strokeArea(const QPainterPath &centreLine, qreal width, Qt::PenCapStyle cap = Qt::RoundCap,
                        Qt::PenJoinStyle join = Qt::RoundJoin)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(join);
    QPainterPath area = stroker.createStroke(centreLine);
    area.setFillRule(Qt::WindingFill);
    return area.simplified();
}

QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false)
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

QPainterPath rect(qreal x, qreal y, qreal w, qreal h, qreal radius = 0)
{
    QPainterPath path;
    if (radius > 0) {
        path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
    } else {
        path.addRect(QRectF(x, y, w, h));
    }
    return path;
}

QPainterPath ring(QPointF centre, qreal radius, qreal width)
{
    return strokeArea(disc(centre, radius), width);
}

QPainterPath unite(std::initializer_list<QPainterPath> parts)
{
    QPainterPath result;
    result.setFillRule(Qt::WindingFill);
    for (const QPainterPath &part : parts) {
        result = result.isEmpty() ? part : result.united(part);
    }
    return result;
}

QPainterPath mapped(const QPainterPath &path, qreal scale, QPointF to = kCentre, QPointF from = kCentre)
{
    QTransform t;
    t.translate(to.x(), to.y());
    t.scale(scale, scale);
    t.translate(-from.x(), -from.y());
    return t.map(path);
}

QPainterPath mirrored(const QPainterPath &path)
{
    QTransform t;
    t.translate(kBox, 0);
    t.scale(-1, 1);
    return t.map(path);
}

// A mark: centre lines that are stroked plus solid parts, so it can be scaled before it gets its width.
struct Mark
{
    QPainterPath lines;
    QPainterPath solids;

    QPainterPath area(qreal width) const
    {
        QPainterPath result = lines.isEmpty() ? QPainterPath() : strokeArea(lines, width);
        if (!solids.isEmpty()) {
            result = result.isEmpty() ? solids : result.united(solids);
        }
        return result;
    }
    Mark scaled(qreal scale, QPointF to = kCentre) const
    {
        return Mark{mapped(lines, scale, to), mapped(solids, scale, to)};
    }
};

Mark checkmark() { return {polyline({{5, 12.5}, {10, 17.5}, {19, 6.5}}), {}}; }
Mark xmark()
{
    QPainterPath lines = polyline({{6, 6}, {18, 18}});
    lines.addPath(polyline({{18, 6}, {6, 18}}));
    return {lines, {}};
}
Mark exclamationmark() { return {polyline({{12, 4}, {12, 14}}), disc({12, 19.5}, 1.7)}; }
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
Mark minus() { return {polyline({{4.5, 12}, {19.5, 12}}), {}}; }
Mark info() { return {polyline({{12, 10.5}, {12, 19.5}}), disc({12, 5}, 1.8)}; }
Mark pauseBars() { return {{}, unite({rect(6.5, 4.5, 3.8, 15, 1), rect(13.7, 4.5, 3.8, 15, 1)})}; }
Mark playTriangle() { return {{}, polyline({{7.5, 4.5}, {19.5, 12}, {7.5, 19.5}}, true)}; }
Mark ellipsis() { return {{}, unite({disc({5.5, 12}, 2), disc({12, 12}, 2), disc({18.5, 12}, 2)})}; }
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
// A solid arrow head whose base centre is `at`, pointing along `direction`.
QPainterPath arrowHead(QPointF at, QPointF direction, qreal length = 4.6, qreal halfWidth = 3.4)
{
    const qreal norm = std::hypot(direction.x(), direction.y());
    const QPointF d = norm > 0 ? direction / norm : QPointF(1, 0);
    const QPointF n(-d.y(), d.x());
    return polyline({at + d * length, at + n * halfWidth, at - n * halfWidth}, true);
}
// Clockwise travel direction on a circle at Qt angle `degrees` (counter-clockwise from 3 o'clock).
QPointF clockwiseTangent(qreal degrees)
{
    const qreal a = degrees * M_PI / 180.0;
    return {std::sin(a), std::cos(a)};
}
// An arc travelling clockwise from `fromDegrees` through `sweepDegrees` (positive), with its head.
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
Mark clockHands() { return {polyline({{12, 6.5}, {12, 12}, {16, 14.5}}), {}}; }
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

// Containers around a mark, outlined or filled (the mark knocked out).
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
QPainterPath triangleOutline() { return polyline({{12, 3}, {22, 20.5}, {2, 20.5}}, true); }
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
QPainterPath squareOutline() { return rect(3, 3, 18, 18, 4.5); }
// A speech bubble: a rounded body with a tail at its lower left.
QPainterPath bubbleOutline()
{
    QPainterPath body = rect(2.5, 3, 19, 14.5, 5);
    return body.united(polyline({{6.5, 15}, {5.5, 21.5}, {11.5, 16.5}}, true)).simplified();
}

enum class Container { circle, octagon, triangle, shield, seal, square, bubble };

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
        if (c != Container::circle) {
            solid = unite({shape, strokeArea(shape, w)});
        }
        return solid.subtracted(inner);
    }
    return unite({strokeArea(shape, w), inner});
}

// A badge in the lower right corner: the base with a gap cut around the badge, then the badge.
QPainterPath withBadge(const QPainterPath &base, const QPainterPath &badge, QPointF at = {18, 18},
                       qreal radius = 5.2)
{
    return unite({base.subtracted(disc(at, radius + 1.6)), badge});
}
QPainterPath filledBadge(const Mark &mark, QPointF at = {18, 18}, qreal radius = 5.2, qreal w = 1.6)
{
    return disc(at, radius).subtracted(mark.scaled(radius / 12.0 * 1.25, at).area(w));
}

// ---------------------------------------------------------------------------------------------------
// Glyphs that are not a mark in a container.

QPainterPath docOutline(qreal w)
{
    QPainterPath page = polyline({{5, 2.5}, {14, 2.5}, {19, 7.5}, {19, 21.5}, {5, 21.5}}, true);
    page.addPath(polyline({{14, 2.5}, {14, 7.5}, {19, 7.5}}));
    return strokeArea(page, w);
}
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
    QPainterPath body = filled ? unite({bellShape(), strokeArea(bellShape(), w)}) : strokeArea(bellShape(), w);
    return unite({body, clapper, strokeArea(polyline({{12, 2.5}, {12, 4.3}}), w)});
}
QPainterPath slashed(const QPainterPath &base, qreal w)
{
    const QPainterPath slash = polyline({{3.5, 3.5}, {20.5, 20.5}});
    return unite({base.subtracted(strokeArea(slash, w * 2.6)), strokeArea(slash, w)});
}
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

// The shackle of a padlock whose body starts at `bottom`, `halfWidth` either side of the middle.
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
// Arcs to the left and right of a point at (12, `centreY`), one pair per radius.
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
// A drive lying flat with its light.
QPainterPath driveShape(qreal top, QPointF light, qreal w, qreal lightRadius = 1.3)
{
    return unite({strokeArea(rect(2.5, top, 19, 10, 2.5), w), disc(light, lightRadius)});
}
QPainterPath driveWithBadge(const Mark &mark, qreal w)
{
    return withBadge(driveShape(5, {7, 10}, w, 1.2), filledBadge(mark, {18.5, 18.5}, 5.2, w * 0.9), {18.5, 18.5}, 5.2);
}

using Draw = std::function<QPainterPath(qreal w)>;

struct SymbolEntry
{
    QString name;
    QStringList themeNames;
    Draw draw;
};

Draw inContainer(Mark (*mark)(), Container c, bool filled)
{
    return [mark, c, filled](qreal w) { return contained(mark(), c, filled, w); };
}
Draw bare(Mark (*mark)())
{
    return [mark](qreal w) { return mark().area(w); };
}

const std::vector<SymbolEntry> &table()
{
    static const std::vector<SymbolEntry> entries = [] {
        std::vector<SymbolEntry> e;
        auto add = [&e](const char *name, QStringList theme, Draw draw) {
            e.push_back(SymbolEntry{QString::fromLatin1(name), std::move(theme), std::move(draw)});
        };
        using C = Container;
        // Marks in containers.
        add("checkmark", {"object-select-symbolic"}, bare(checkmark));
        add("checkmark.circle", {}, inContainer(checkmark, C::circle, false));
        add("checkmark.circle.fill", {"emblem-ok-symbolic"}, inContainer(checkmark, C::circle, true));
        add("checkmark.shield", {}, inContainer(checkmark, C::shield, false));
        add("checkmark.shield.fill", {}, inContainer(checkmark, C::shield, true));
        add("checkmark.seal.fill", {}, inContainer(checkmark, C::seal, true));
        add("xmark", {"window-close-symbolic"}, bare(xmark));
        add("xmark.circle", {}, inContainer(xmark, C::circle, false));
        add("xmark.circle.fill", {}, inContainer(xmark, C::circle, true));
        add("xmark.octagon.fill", {"process-stop-symbolic"}, inContainer(xmark, C::octagon, true));
        add("xmark.seal.fill", {}, inContainer(xmark, C::seal, true));
        add("exclamationmark.triangle", {}, inContainer(exclamationmark, C::triangle, false));
        add("exclamationmark.triangle.fill", {"dialog-warning-symbolic"},
            inContainer(exclamationmark, C::triangle, true));
        add("exclamationmark.circle", {}, inContainer(exclamationmark, C::circle, false));
        add("exclamationmark.bubble.fill", {}, inContainer(exclamationmark, C::bubble, true));
        add("exclamationmark.circle.fill", {"dialog-error-symbolic"}, inContainer(exclamationmark, C::circle, true));
        add("exclamationmark.octagon.fill", {}, inContainer(exclamationmark, C::octagon, true));
        add("exclamationmark.shield.fill", {}, inContainer(exclamationmark, C::shield, true));
        add("questionmark.circle", {}, inContainer(questionmark, C::circle, false));
        add("questionmark.circle.fill", {"dialog-question-symbolic"}, inContainer(questionmark, C::circle, true));
        add("info.circle", {}, inContainer(info, C::circle, false));
        add("info.circle.fill", {"dialog-information-symbolic"}, inContainer(info, C::circle, true));
        add("plus", {"list-add-symbolic"}, bare(plus));
        add("plus.circle", {}, inContainer(plus, C::circle, false));
        add("plus.circle.fill", {}, inContainer(plus, C::circle, true));
        add("minus", {"list-remove-symbolic"}, bare(minus));
        add("minus.circle", {}, inContainer(minus, C::circle, false));
        add("minus.circle.fill", {}, inContainer(minus, C::circle, true));
        add("play.circle", {}, inContainer(playTriangle, C::circle, false));
        add("play.circle.fill", {}, inContainer(playTriangle, C::circle, true));
        add("pause.circle", {}, inContainer(pauseBars, C::circle, false));
        add("pause.circle.fill", {}, inContainer(pauseBars, C::circle, true));
        add("ellipsis.circle", {}, inContainer(ellipsis, C::circle, false));
        add("arrow.down.circle", {}, inContainer(arrowDown, C::circle, false));
        add("arrow.down.circle.fill", {}, inContainer(arrowDown, C::circle, true));
        add("pencil.circle", {}, inContainer(pencil, C::circle, false));
        add("restart.circle", {}, inContainer(arrowClockwise, C::circle, false));
        // Plain marks and shapes.
        add("circle", {}, [](qreal w) { return ring(kCentre, 9.5, w); });
        add("circle.fill", {}, [](qreal) { return disc(kCentre, 10); });
        add("circle.inset.filled", {}, [](qreal w) { return unite({ring(kCentre, 9.5, w), disc(kCentre, 5)}); });
        add("pencil", {"document-edit-symbolic"}, bare(pencil));
        add("trash", {"user-trash-symbolic", "edit-delete-symbolic"}, [](qreal w) {
            QPainterPath p = polyline({{4, 6}, {20, 6}});
            p.addPath(polyline({{9, 6}, {9.5, 3.5}, {14.5, 3.5}, {15, 6}}));
            p.addPath(polyline({{6, 6}, {7.2, 20.5}, {16.8, 20.5}, {18, 6}}));
            p.addPath(polyline({{10, 10}, {10, 17}}));
            p.addPath(polyline({{14, 10}, {14, 17}}));
            return strokeArea(p, w);
        });
        add("arrow.clockwise", {"view-refresh-symbolic"}, bare(arrowClockwise));
        add("arrow.counterclockwise", {}, [](qreal w) { return mirrored(arrowClockwise().area(w)); });
        add("arrow.triangle.2.circlepath", {}, [](qreal w) {
            const QRectF box(4, 4, 16, 16);
            return unite({clockwiseArc(box, 165, 135).area(w), clockwiseArc(box, -15, 135).area(w)});
        });
        add("arrow.right", {"go-next-symbolic"}, [](qreal w) {
            QPainterPath p = polyline({{4, 12}, {19, 12}});
            p.addPath(polyline({{13, 6}, {19, 12}, {13, 18}}));
            return strokeArea(p, w);
        });
        add("arrow.uturn.backward", {"edit-undo-symbolic"}, [](qreal w) {
            QPainterPath p;
            p.moveTo(5, 9);
            p.lineTo(15, 9);
            p.cubicTo(18.5, 9, 20.5, 11.5, 20.5, 14.5);
            p.cubicTo(20.5, 17.5, 18.5, 20, 15, 20);
            p.lineTo(10, 20);
            p.addPath(polyline({{9.5, 4.5}, {5, 9}, {9.5, 13.5}}));
            return strokeArea(p, w);
        });
        add("arrow.up.right.square", {}, [](qreal w) {
            QPainterPath p = polyline({{9, 15}, {16, 8}});
            p.addPath(polyline({{10.5, 8}, {16, 8}, {16, 13.5}}));
            return unite({strokeArea(squareOutline(), w), strokeArea(p, w)});
        });
        add("arrow.down.doc", {}, [](qreal w) {
            return unite({docOutline(w), arrowDown().scaled(0.45, {12, 14}).area(w)});
        });
        add("chevron.right", {"go-next-symbolic"},
            [](qreal w) { return strokeArea(polyline({{9, 4.5}, {16.5, 12}, {9, 19.5}}), w * 1.1); });
        add("shield.checkered", {}, [](qreal w) {
            const QPainterPath inner = mapped(shieldOutline(), 0.78, {12, 12.2});
            const QPainterPath quadrants = unite({rect(0, 0, 12, 12.2), rect(12, 12.2, 12, 12)});
            return unite({strokeArea(shieldOutline(), w), inner.intersected(quadrants)});
        });
        add("desktopcomputer", {"computer-symbolic"}, [](qreal w) {
            QPainterPath stand = polyline({{12, 17}, {12, 20.5}});
            stand.addPath(polyline({{8, 20.8}, {16, 20.8}}));
            return unite({strokeArea(rect(2.5, 3.5, 19, 13.5, 2), w), strokeArea(stand, w)});
        });
        add("bell", {"preferences-system-notifications-symbolic"}, [](qreal w) { return bell(false, w); });
        add("bell.fill", {}, [](qreal w) { return bell(true, w); });
        add("bell.slash", {"notifications-disabled-symbolic"}, [](qreal w) { return slashed(bell(false, w), w); });
        add("bell.slash.fill", {}, [](qreal w) { return slashed(bell(true, w), w); });
        add("bell.badge", {}, [](qreal w) {
            return withBadge(bell(false, w), disc({18.5, 5.5}, 3.6), {18.5, 5.5}, 3.6);
        });
        add("gearshape", {"emblem-system-symbolic", "preferences-system-symbolic"},
            [](qreal) { return gear().solids; });
        add("gearshape.fill", {}, [](qreal) { return gear().solids; });
        add("folder", {"folder-symbolic"}, [](qreal w) { return strokeArea(folderShape(), w); });
        add("folder.fill", {}, [](qreal w) { return unite({folderShape(), strokeArea(folderShape(), w)}); });
        add("folder.badge.questionmark", {}, [](qreal w) {
            return withBadge(strokeArea(folderShape(), w), filledBadge(questionmark(), {18, 18}, 5.4, w * 0.9),
                             {18, 18}, 5.4);
        });
        add("folder.badge.gearshape", {}, [](qreal w) {
            return withBadge(strokeArea(folderShape(), w), mapped(gear().solids, 0.5, {18, 18}), {18, 18}, 5.4);
        });
        add("doc", {"text-x-generic-symbolic"}, [](qreal w) { return docOutline(w); });
        add("doc.text", {}, [](qreal w) {
            return unite({docOutline(w), textLines({{{8, 11}, {16, 11}}, {{8, 14.5}, {16, 14.5}}, {{8, 18}, {13, 18}}}, w)});
        });
        add("doc.badge.plus", {"document-new-symbolic"}, [](qreal w) {
            return withBadge(mapped(docOutline(w), 0.9, {11, 11.5}), filledBadge(plus(), {18, 18}, 5.4, w * 0.9),
                             {18, 18}, 5.4);
        });
        add("doc.text.magnifyingglass", {}, [](qreal w) {
            QPainterPath lens = ring({13.5, 14}, 3.6, w);
            lens = unite({lens, strokeArea(polyline({{16.2, 16.7}, {19.5, 20}}), w)});
            return unite({docOutline(w).subtracted(disc({14.5, 15}, 6)), lens,
                          textLines({{{8, 8}, {12, 8}}}, w)});
        });
        add("note.text", {}, [](qreal w) {
            return unite({strokeArea(rect(3, 3.5, 18, 17, 3), w),
                          textLines({{{7, 9}, {17, 9}}, {{7, 12.5}, {17, 12.5}}, {{7, 16}, {13, 16}}}, w)});
        });
        add("list.bullet.clipboard", {}, [](qreal w) {
            QPainterPath bullets = unite({disc({8, 10}, 1.2), disc({8, 14}, 1.2), disc({8, 18}, 1.2)});
            return unite({strokeArea(rect(4, 4, 16, 18, 2.5), w), rect(8.5, 2, 7, 4, 1.5), bullets,
                          textLines({{{11, 10}, {16.5, 10}}, {{11, 14}, {16.5, 14}}, {{11, 18}, {16.5, 18}}}, w)});
        });
        add("magnifyingglass", {"edit-find-symbolic", "system-search-symbolic"}, [](qreal w) {
            return unite({ring({10, 10}, 6.5, w), strokeArea(polyline({{15, 15}, {20.5, 20.5}}), w * 1.3)});
        });
        add("clock", {"document-open-recent-symbolic"}, [](qreal w) { return clockFace(false, w); });
        add("clock.fill", {}, [](qreal w) { return clockFace(true, w); });
        add("clock.badge.exclamationmark.fill", {}, [](qreal w) {
            return withBadge(clockFace(true, w), filledBadge(exclamationmark(), {18.5, 18.5}, 5.2, w * 0.9),
                             {18.5, 18.5}, 5.2);
        });
        add("clock.arrow.circlepath", {}, [](qreal w) {
            return unite({mirrored(arrowClockwise().area(w)), clockHands().scaled(0.55).area(w)});
        });
        add("calendar", {"x-office-calendar-symbolic"}, [](qreal w) { return calendar(w); });
        add("calendar.badge.clock", {}, [](qreal w) {
            return withBadge(calendar(w),
                             disc({18, 18}, 5.2).subtracted(clockHands().scaled(0.5, {18, 18}).area(w * 0.8)),
                             {18, 18}, 5.2);
        });
        add("nosign", {}, [](qreal w) {
            return unite({ring(kCentre, 9.5, w), strokeArea(polyline({{5.3, 5.3}, {18.7, 18.7}}), w)});
        });
        add("lock", {}, [](qreal w) {
            return unite({strokeArea(rect(5, 10.5, 14, 11, 2.5), w), strokeArea(shackle(10.5, 8, 4), w)});
        });
        add("lock.fill", {"changes-prevent-symbolic", "system-lock-screen-symbolic"}, [](qreal w) {
            return unite({rect(5, 10, 14, 11.5, 2.5), strokeArea(shackle(10.5, 8, 4), w)});
        });
        add("lock.shield", {}, [](qreal w) {
            return unite({strokeArea(shieldOutline(), w), rect(8.5, 11, 7, 5.5, 1.2),
                          strokeArea(shackle(11, 9.5, 2), w * 0.8)});
        });
        add("key.fill", {}, [](qreal w) {
            QPainterPath shaft = polyline({{11, 12}, {21, 12}});
            shaft.addPath(polyline({{18, 12}, {18, 15.5}}));
            shaft.addPath(polyline({{15, 12}, {15, 14.5}}));
            return unite({disc({7, 12}, 4.8).subtracted(disc({5.8, 12}, 1.5)), strokeArea(shaft, w * 1.2)});
        });
        add("key.slash", {}, [](qreal w) {
            QPainterPath shaft = polyline({{11, 12}, {21, 12}});
            shaft.addPath(polyline({{18, 12}, {18, 15.5}}));
            return slashed(unite({ring({7, 12}, 4, w), strokeArea(shaft, w)}), w);
        });
        add("network", {"network-workgroup-symbolic", "network-wired-symbolic"}, [](qreal w) { return globeShape(w); });
        add("globe", {}, [](qreal w) { return globeShape(w); });
        add("wifi", {"network-wireless-symbolic"}, [](qreal w) { return wifiArcs(w); });
        add("wifi.slash", {"network-wireless-offline-symbolic"}, [](qreal w) { return slashed(wifiArcs(w), w); });
        add("wifi.exclamationmark", {}, [](qreal w) {
            return unite({mapped(wifiArcs(w), 0.85, {10, 12}), exclamationmark().scaled(0.7, {20.5, 12}).area(w)});
        });
        add("antenna.radiowaves.left.and.right", {"network-transmit-receive-symbolic"}, [](qreal w) {
            return unite({radiowaves(9, {4.5, 8.0}, w), disc({12, 9}, 1.8), strokeArea(polyline({{12, 10}, {12, 21}}), w)});
        });
        add("dot.radiowaves.left.and.right", {}, [](qreal w) {
            return unite({radiowaves(12, {5.0, 9.0}, w), disc(kCentre, 2)});
        });
        add("eye", {"view-reveal-symbolic"}, [](qreal w) {
            QPainterPath lens;
            lens.moveTo(2, 12);
            lens.cubicTo(6, 5, 18, 5, 22, 12);
            lens.cubicTo(18, 19, 6, 19, 2, 12);
            lens.closeSubpath();
            return unite({strokeArea(lens, w), disc(kCentre, 3.2)});
        });
        add("tag", {}, [](qreal w) {
            const QPainterPath tag = polyline({{3, 3}, {12, 3}, {21, 12}, {12, 21}, {3, 12}}, true);
            return unite({strokeArea(tag, w), disc({7.5, 7.5}, 1.6)});
        });
        add("chart.bar", {}, [](qreal w) {
            return unite({strokeArea(rect(3.5, 13, 4, 7.5, 1), w), strokeArea(rect(10, 8, 4, 12.5, 1), w),
                          strokeArea(rect(16.5, 3.5, 4, 17, 1), w)});
        });
        add("chart.xyaxis.line", {}, [](qreal w) {
            return unite({strokeArea(polyline({{3, 3}, {3, 21}, {21, 21}}), w),
                          strokeArea(polyline({{6.5, 16.5}, {10.5, 11}, {14, 14}, {20, 6}}), w)});
        });
        add("gauge.with.dots.needle.bottom.50percent", {}, [](qreal w) {
            return unite({ring(kCentre, 9.5, w), strokeArea(polyline({{12, 14}, {12, 7}}), w), disc({12, 14}, 2.2)});
        });
        add("bolt.fill", {}, [](qreal) {
            return polyline({{13.5, 2}, {4.5, 13.5}, {11, 13.5}, {10, 22}, {19.5, 10}, {13, 10}}, true);
        });
        add("heart.fill", {}, [](qreal) { return heartShape(); });
        add("heart.text.square", {}, [](qreal w) {
            return unite({strokeArea(squareOutline(), w), mapped(heartShape(), 0.4, {12, 9.5}),
                          textLines({{{8, 15}, {16, 15}}, {{8, 17.5}, {13, 17.5}}}, w * 0.8)});
        });
        add("person.fill", {"avatar-default-symbolic"}, [](qreal) {
            QPainterPath body;
            body.moveTo(4, 21);
            body.cubicTo(4, 15.5, 7.5, 13.5, 12, 13.5);
            body.cubicTo(16.5, 13.5, 20, 15.5, 20, 21);
            body.closeSubpath();
            return unite({disc({12, 7.5}, 4.3), body});
        });
        add("paperplane.fill", {"mail-send-symbolic"}, [](qreal) {
            return polyline({{2.5, 11}, {21.5, 3}, {14.5, 21}, {11.5, 13.5}}, true);
        });
        add("building.2", {}, [](qreal w) { return buildingShape(w); });
        add("building.2.crop.circle", {}, [](qreal w) {
            return unite({ring(kCentre, 9.8, w), mapped(buildingShape(w * 1.5), 0.55)});
        });
        add("shippingbox", {"package-x-generic-symbolic"}, [](qreal w) {
            QPainterPath box = polyline({{12, 2.5}, {20.5, 7}, {20.5, 17}, {12, 21.5}, {3.5, 17}, {3.5, 7}}, true);
            box.addPath(polyline({{3.5, 7}, {12, 11.5}, {20.5, 7}}));
            box.addPath(polyline({{12, 11.5}, {12, 21.5}}));
            return strokeArea(box, w);
        });
        add("shippingbox.and.arrow.backward", {}, [](qreal w) {
            QPainterPath box = polyline({{14, 4}, {21, 7.5}, {21, 16}, {14, 19.5}, {7, 16}, {7, 7.5}}, true);
            box.addPath(polyline({{7, 7.5}, {14, 11}, {21, 7.5}}));
            QPainterPath arrow = polyline({{1.5, 19}, {9, 19}});
            arrow.addPath(polyline({{4.5, 16}, {1.5, 19}, {4.5, 22}}));
            return unite({strokeArea(box, w), strokeArea(arrow, w)});
        });
        add("app", {}, [](qreal w) { return appTile(false, w); });
        add("app.fill", {}, [](qreal w) { return appTile(true, w); });
        add("app.dashed", {}, [](qreal w) {
            QPainterPathStroker stroker;
            stroker.setWidth(w);
            stroker.setCapStyle(Qt::FlatCap);
            stroker.setDashPattern(QList<qreal>{2.0, 1.6});
            QPainterPath area = stroker.createStroke(rect(3.5, 3.5, 17, 17, 4.5));
            area.setFillRule(Qt::WindingFill);
            return area;
        });
        add("app.badge.checkmark", {}, [](qreal w) {
            return withBadge(appTile(false, w), filledBadge(checkmark(), {18.5, 18.5}, 5.2, w * 0.9), {18.5, 18.5},
                             5.2);
        });
        add("app.badge.fill", {}, [](qreal w) {
            return withBadge(appTile(true, w), disc({19, 5}, 3.6), {19, 5}, 3.6);
        });
        add("arrow.down.app", {}, [](qreal w) {
            return unite({appTile(false, w), arrowDown().scaled(0.5).area(w)});
        });
        add("rectangle.stack.badge.play", {}, [](qreal w) {
            QPainterPath stack = rect(3, 8, 15, 12, 2.5);
            QPainterPath back = polyline({{6, 5}, {19, 5}, {21, 5}, {21, 15}});
            return withBadge(unite({strokeArea(stack, w), strokeArea(back, w)}),
                             disc({18.5, 18.5}, 5.2).subtracted(playTriangle().scaled(0.42, {19, 18.5}).solids),
                             {18.5, 18.5}, 5.2);
        });
        add("externaldrive", {"drive-harddisk-symbolic"}, [](qreal w) { return driveShape(7, {17.5, 12}, w); });
        add("externaldrive.connected.to.line.below", {"network-server-symbolic"}, [](qreal w) {
            QPainterPath line = polyline({{12, 14}, {12, 19}});
            line.addPath(polyline({{3, 20}, {21, 20}}));
            return unite({strokeArea(rect(3, 4, 18, 9, 2.5), w), disc({17, 8.5}, 1.2), strokeArea(line, w)});
        });
        add("externaldrive.badge.plus", {}, [](qreal w) { return driveWithBadge(plus(), w); });
        add("externaldrive.badge.minus", {}, [](qreal w) { return driveWithBadge(minus(), w); });
        add("externaldrive.badge.xmark", {}, [](qreal w) { return driveWithBadge(xmark(), w); });
        add("thermometer.high", {}, [](qreal w) {
            QPainterPath tube = rect(9.5, 2.5, 5, 13, 2.5);
            return unite({strokeArea(tube, w).subtracted(disc({12, 18}, 3)), ring({12, 18}, 3.6, w), disc({12, 18}, 2.2),
                          strokeArea(polyline({{12, 7}, {12, 17}}), w)});
        });
        add("battery.25percent", {"battery-low-symbolic"}, [](qreal w) {
            return unite({strokeArea(rect(2, 7, 17.5, 10, 2.5), w), rect(4.5, 9.5, 4, 5, 1), rect(20.5, 10, 2, 4, 1)});
        });
        add("slider.horizontal.3", {}, [](qreal w) {
            QPainterPath lines = polyline({{3, 6}, {21, 6}});
            lines.addPath(polyline({{3, 12}, {21, 12}}));
            lines.addPath(polyline({{3, 18}, {21, 18}}));
            return unite({strokeArea(lines, w * 0.8), disc({15, 6}, 2.6), disc({8, 12}, 2.6), disc({13, 18}, 2.6)});
        });
        add("hand.raised", {}, [](qreal w) {
            QPainterPath hand;
            hand.moveTo(7, 13);
            for (const qreal x : {7.0, 10.0, 13.0, 16.0}) {
                hand.moveTo(x, 12);
                hand.lineTo(x, x == 7.0 || x == 16.0 ? 6 : 4);
            }
            QPainterPath palm;
            palm.moveTo(5.5, 11);
            palm.lineTo(5.5, 15);
            palm.cubicTo(5.5, 19, 8.5, 21.5, 12, 21.5);
            palm.cubicTo(16, 21.5, 18, 18.5, 18.5, 15);
            palm.lineTo(19.5, 11);
            return unite({strokeArea(hand, w), strokeArea(palm, w)});
        });
        add("binoculars", {}, [](qreal w) {
            return unite({ring({7, 15}, 4, w), ring({17, 15}, 4, w), strokeArea(rect(5, 4, 4, 8, 1.5), w),
                          strokeArea(rect(15, 4, 4, 8, 1.5), w), strokeArea(polyline({{11, 14}, {13, 14}}), w)});
        });
        add("icloud.and.arrow.up", {}, [](qreal w) {
            QPainterPath cloud;
            cloud.moveTo(7, 19);
            cloud.cubicTo(3.5, 19, 2, 16.5, 2, 14.5);
            cloud.cubicTo(2, 12, 4, 10.3, 6.3, 10.5);
            cloud.cubicTo(7, 7, 9.5, 5, 12.5, 5);
            cloud.cubicTo(16, 5, 18.5, 7.5, 18.8, 10.5);
            cloud.cubicTo(21, 10.8, 22.3, 12.7, 22.3, 14.7);
            cloud.cubicTo(22.3, 17, 20.5, 19, 18, 19);
            cloud.closeSubpath();
            return unite({strokeArea(cloud, w), arrowUp().scaled(0.42, {12, 13}).area(w)});
        });
        add("cpu", {}, [](qreal w) {
            QPainterPath pins;
            for (const qreal p : {8.0, 12.0, 16.0}) {
                pins.addPath(polyline({{p, 2.5}, {p, 5}}));
                pins.addPath(polyline({{p, 19}, {p, 21.5}}));
                pins.addPath(polyline({{2.5, p}, {5, p}}));
                pins.addPath(polyline({{19, p}, {21.5, p}}));
            }
            return unite({strokeArea(rect(5, 5, 14, 14, 2.5), w), strokeArea(pins, w * 0.8), rect(9, 9, 6, 6, 1)});
        });
        add("memorychip", {}, [](qreal w) {
            QPainterPath pins;
            for (const qreal x : {6.0, 9.0, 12.0, 15.0, 18.0}) {
                pins.addPath(polyline({{x, 2.5}, {x, 5}}));
                pins.addPath(polyline({{x, 19}, {x, 21.5}}));
            }
            return unite({strokeArea(rect(3, 5, 18, 14, 2), w), strokeArea(pins, w * 0.8)});
        });
        add("internaldrive", {"drive-harddisk-symbolic"}, [](qreal w) { return driveShape(7, {17.5, 12}, w); });
        add("power", {"system-shutdown-symbolic"}, [](qreal w) {
            QPainterPath arc;
            const QRectF box(4, 4.5, 16, 16);
            arc.arcMoveTo(box, 60);
            arc.arcTo(box, 60, 300);
            arc.addPath(polyline({{12, 2.5}, {12, 11}}));
            return strokeArea(arc, w);
        });
        return e;
    }();
    return entries;
}

const SymbolEntry *find(const QString &name)
{
    static const QHash<QString, const SymbolEntry *> index = [] {
        QHash<QString, const SymbolEntry *> result;
        for (const SymbolEntry &entry : table()) {
            result.insert(entry.name, &entry);
        }
        return result;
    }();
    return index.value(name, nullptr);
}

qreal strokeWidth(SymbolWeight weight)
{
    return weight == SymbolWeight::semibold ? 2.4 : 1.9;
}

// Built paths, per name and weight; paths are built on first use.
const QPainterPath &glyphPath(const SymbolEntry &entry, SymbolWeight weight)
{
    static QHash<QString, QPainterPath> cache;
    const QString key = entry.name + (weight == SymbolWeight::semibold ? QStringLiteral("#sb") : QString());
    auto it = cache.find(key);
    if (it == cache.end()) {
        // Boolean results carry the fill rule their holes need; it is kept as it is.
        it = cache.insert(key, entry.draw(strokeWidth(weight)));
    }
    return *it;
}

bool s_themeIconsEnabled = true;

// The theme icon for the entry, when theme icons are wanted and the current theme has one.
QIcon themeIcon(const SymbolEntry &entry)
{
    if (!s_themeIconsEnabled) {
        return {};
    }
    for (const QString &themeName : entry.themeNames) {
        if (QIcon::hasThemeIcon(themeName)) {
            return QIcon::fromTheme(themeName);
        }
    }
    return {};
}

void paintSymbol(QPainter &painter, const SymbolEntry &entry, const QRectF &target, const QColor &color,
                 SymbolWeight weight)
{
    const qreal side = std::min(target.width(), target.height());
    const QRectF square(target.center().x() - side / 2, target.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QIcon theme = themeIcon(entry);
    if (!theme.isNull()) {
        // Theme icons are drawn, then every drawn pixel takes the colour.
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const int px = std::max(1, qRound(side * dpr));
        QImage layer(px, px, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            theme.paint(&lp, QRect(0, 0, px, px));
            lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            lp.fillRect(layer.rect(), color);
        }
        layer.setDevicePixelRatio(dpr);
        painter.drawImage(square, layer);
    } else {
        painter.translate(square.topLeft());
        painter.scale(side / kBox, side / kBox);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(glyphPath(entry, weight));
    }
    painter.restore();
}

QColor paletteColor(const QColor &tint, QIcon::Mode mode)
{
    QColor color = tint.isValid() ? tint : QGuiApplication::palette().color(QPalette::WindowText);
    if (mode == QIcon::Disabled) {
        color.setAlphaF(color.alphaF() * 0.35);
    }
    return color;
}

class SymbolIconEngine : public QIconEngine
{
public:
    SymbolIconEngine(const SymbolEntry *entry, QColor tint) : m_entry(entry), m_tint(std::move(tint)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        paintSymbol(*painter, *m_entry, rect, paletteColor(m_tint, mode), SymbolWeight::regular);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const QSize device = size * scale;
        QPixmap pm(device);
        pm.fill(Qt::transparent);
        pm.setDevicePixelRatio(scale);
        QPainter painter(&pm);
        paintSymbol(painter, *m_entry, QRectF(QPointF(0, 0), QSizeF(size)), paletteColor(m_tint, mode),
                    SymbolWeight::regular);
        return pm;
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new SymbolIconEngine(m_entry, m_tint); }
    QString key() const override { return QStringLiteral("vigilex-symbol"); }
    QString iconName() override { return m_entry->name; }
    bool isNull() override { return false; }

private:
    const SymbolEntry *m_entry;
    QColor m_tint;
};

} // namespace

bool hasSymbol(const QString &name)
{
    return find(name) != nullptr;
}

QStringList symbolNames()
{
    QStringList names;
    for (const SymbolEntry &entry : table()) {
        names << entry.name;
    }
    return names;
}

void setThemeIconsEnabled(bool enabled)
{
    s_themeIconsEnabled = enabled;
}

bool themeIconsEnabled()
{
    return s_themeIconsEnabled;
}

QIcon symbolIcon(const QString &name, const QColor &tint)
{
    const SymbolEntry *entry = find(name);
    if (!entry) {
        return {};
    }
    return QIcon(new SymbolIconEngine(entry, tint));
}

QImage renderSymbol(const QString &name, const QColor &color, int pixelSize, qreal devicePixelRatio,
                    SymbolWeight weight)
{
    const SymbolEntry *entry = find(name);
    if (!entry || pixelSize <= 0) {
        return {};
    }
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int px = std::max(1, qRound(pixelSize * dpr));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    paintSymbol(painter, *entry, QRectF(0, 0, pixelSize, pixelSize), color, weight);
    painter.end();
    return image;
}

int symbolPixelSize(qreal designPoints)
{
    // A symbol is about as tall as the line of text it stands in.
    return std::max(1, qRound(QFontMetricsF(systemFont(designPoints)).height()));
}

std::optional<QImage> makeStatusItemImage(const QString &symbolName, const QColor &color)
{
    // Point size 15 on the tray: 20 device-independent pixels at 96 dpi.
    constexpr int kStatusItemPixels = 20;
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QImage image = renderSymbol(symbolName, color, kStatusItemPixels, dpr, SymbolWeight::semibold);
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

} // namespace vigilex::kit
