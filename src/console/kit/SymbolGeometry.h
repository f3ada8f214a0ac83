#pragma once

// The drawings of the symbol table. Every symbol is one filled area in a 24 x 24 box; strokes are turned
// into areas so that marks can be knocked out of filled shapes ("checkmark.circle.fill") by subtraction.
// Building blocks: primitives, marks (a mark's lines get their width only when drawn, so it can be scaled
// first), containers around a mark, badges, and the glyphs that are not a mark in a container.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <initializer_list>
#include <utility>

namespace vigilex::kit::symbols {

inline constexpr qreal kBox = 24.0;
inline const QPointF kCentre(12, 12);

QPainterPath strokeArea(const QPainterPath &centreLine, qreal width, Qt::PenCapStyle cap = Qt::RoundCap,
                        Qt::PenJoinStyle join = Qt::RoundJoin);

QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false);

QPainterPath disc(QPointF centre, qreal radius);

QPainterPath rect(qreal x, qreal y, qreal w, qreal h, qreal radius = 0);

QPainterPath ring(QPointF centre, qreal radius, qreal width);

QPainterPath unite(std::initializer_list<QPainterPath> parts);

QPainterPath mapped(const QPainterPath &path, qreal scale, QPointF to = kCentre, QPointF from = kCentre);

QPainterPath mirrored(const QPainterPath &path);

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

Mark checkmark();
Mark xmark();
Mark exclamationmark();
Mark questionmark();
Mark plus();
Mark minus();
Mark info();
Mark pauseBars();
Mark playTriangle();
Mark ellipsis();
Mark arrowDown();
Mark arrowUp();
// A solid arrow head whose base centre is `at`, pointing along `direction`.
QPainterPath arrowHead(QPointF at, QPointF direction, qreal length = 4.6, qreal halfWidth = 3.4);
// Clockwise travel direction on a circle at Qt angle `degrees` (counter-clockwise from 3 o'clock).
QPointF clockwiseTangent(qreal degrees);
// An arc travelling clockwise from `fromDegrees` through `sweepDegrees` (positive), with its head.
Mark clockwiseArc(const QRectF &box, qreal fromDegrees, qreal sweepDegrees);
Mark arrowClockwise();
Mark pencil();
Mark clockHands();
Mark gear();

// Containers around a mark, outlined or filled (the mark knocked out).
QPainterPath octagon(qreal radius);
QPainterPath triangleOutline();
QPainterPath shieldOutline();
QPainterPath sealOutline();
QPainterPath squareOutline();

enum class Container { circle, octagon, triangle, shield, seal, square, bubble };

QPainterPath containerShape(Container c);

QPainterPath contained(const Mark &mark, Container c, bool filled, qreal w);

// A badge in the lower right corner: the base with a gap cut around the badge, then the badge.
QPainterPath withBadge(const QPainterPath &base, const QPainterPath &badge, QPointF at = {18, 18}, qreal radius = 5.2);
QPainterPath filledBadge(const Mark &mark, QPointF at = {18, 18}, qreal radius = 5.2, qreal w = 1.6);

// ---------------------------------------------------------------------------------------------------
// Glyphs that are not a mark in a container.

QPainterPath docOutline(qreal w);
QPainterPath textLines(std::initializer_list<std::pair<QPointF, QPointF>> lines, qreal w);
QPainterPath folderShape();
QPainterPath bellShape();
QPainterPath bell(bool filled, qreal w);
QPainterPath slashed(const QPainterPath &base, qreal w);
QPainterPath wifiArcs(qreal w);
QPainterPath clockFace(bool filled, qreal w);
QPainterPath heartShape();
QPainterPath appTile(bool filled, qreal w);
QPainterPath calendar(qreal w);
QPainterPath buildingShape(qreal w);

// The shackle of a padlock whose body starts at `bottom`, `halfWidth` either side of the middle.
QPainterPath shackle(qreal bottom, qreal top, qreal halfWidth);
QPainterPath globeShape(qreal w);
// Arcs to the left and right of a point at (12, `centreY`), one pair per radius.
QPainterPath radiowaves(qreal centreY, std::initializer_list<qreal> radii, qreal w);
// A drive lying flat with its light.
QPainterPath driveShape(qreal top, QPointF light, qreal w, qreal lightRadius = 1.3);
QPainterPath driveWithBadge(const Mark &mark, qreal w);

} // namespace vigilex::kit::symbols
