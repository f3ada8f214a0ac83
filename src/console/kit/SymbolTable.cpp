/*
 * Builds, once, the table that pairs each symbol name with its freedesktop theme icon names and a
 * Draw function, and indexes that table by name. Each Draw takes a stroke width w and returns one
 * filled QPainterPath in the 24 x 24 design box, built from the geometry helpers. inContainer and
 * bare wrap a mark function into such a Draw. symbolTable fills a function-local static vector on
 * its first call; findSymbol builds, on its first call, a hash of pointers into that vector, which
 * is never changed after it is built.
 */
#include "console/kit/SymbolTable.h"

#include "console/kit/SymbolGeometry.h"

#include <QHash>

#include <cmath>

namespace vigilex::kit::symbols {

namespace {

// The mark is rebuilt from its function on every draw, so each call gets a fresh Mark; c and
// filled are passed through unchanged to contained.
Draw inContainer(Mark (*mark)(), Container c, bool filled)
{
    return [mark, c, filled](qreal w) { return contained(mark(), c, filled, w); };
}
// A mark with no container: just its own area at the given width.
Draw bare(Mark (*mark)())
{
    return [mark](qreal w) { return mark().area(w); };
}

} // namespace

// Adding a symbol: add one line below with the system symbol's name exactly as the views use it, the
// freedesktop icon names that show it in an icon theme (most fitting first; none when no theme icon fits,
// names ending in "-symbolic" so they can be tinted), and our own drawing in the 24 x 24 box, built from
// SymbolGeometry.h's primitives, marks and containers as one filled area (strokes through strokeArea, at
// the width `w` the renderer passes). The kit test draws every entry of the table, so a new line is
// checked the moment it is added; add its name to view-shots' symbol sheets to look at it.
const std::vector<SymbolEntry> &symbolTable()
{
    // The immediately invoked lambda runs once, under C++'s thread-safe initialisation of
    // function-local statics, and the vector it returns is never modified afterwards.
    static const std::vector<SymbolEntry> entries = [] {
        std::vector<SymbolEntry> e;
        auto add = [&e](const char *name, QStringList theme, Draw draw) {
            // Names are Latin-1 literals; the theme list is moved into the entry.
            e.push_back(SymbolEntry{QString::fromLatin1(name), std::move(theme), std::move(draw)});
        };
        using C = Container;
        // Marks in containers.
        add("checkmark", {"object-select-symbolic"}, bare(checkmark));
        // Each .fill name differs from its outline twin only in the filled flag, e.g.
        // checkmark.circle passes false and checkmark.circle.fill passes true.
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
        // An outline ring of radius 9.5 around a solid dot of radius 5.
        add("circle.inset.filled", {}, [](qreal w) { return unite({ring(kCentre, 9.5, w), disc(kCentre, 5)}); });
        add("pencil", {"document-edit-symbolic"}, bare(pencil));
        // A lid from x 4 to 20 at y 6, a handle rising to y 3.5, a body narrowing from x 6–18 at
        // the top to 7.2–16.8 at y 20.5, and two ribs from y 10 to 17; all are open polylines
        // turned into area by one strokeArea.
        add("trash", {"user-trash-symbolic", "edit-delete-symbolic"}, [](qreal w) {
            QPainterPath p = polyline({{4, 6}, {20, 6}});
            p.addPath(polyline({{9, 6}, {9.5, 3.5}, {14.5, 3.5}, {15, 6}}));
            p.addPath(polyline({{6, 6}, {7.2, 20.5}, {16.8, 20.5}, {18, 6}}));
            p.addPath(polyline({{10, 10}, {10, 17}}));
            p.addPath(polyline({{14, 10}, {14, 17}}));
            return strokeArea(p, w);
        });
        add("arrow.clockwise", {"view-refresh-symbolic"}, bare(arrowClockwise));
        // The counterclockwise arrow is the clockwise arrow's area passed through mirrored, so the
        // two always have the same weight.
        add("arrow.counterclockwise", {}, [](qreal w) { return mirrored(arrowClockwise().area(w)); });
        // Both arcs use the same 16 x 16 box, which spans x and y 4 to 20, and the same 135. Their
        // first arguments, 165 and -15, differ by exactly 180.
        add("arrow.triangle.2.circlepath", {}, [](qreal w) {
            const QRectF box(4, 4, 16, 16);
            return unite({clockwiseArc(box, 165, 135).area(w), clockwiseArc(box, -15, 135).area(w)});
        });
        // The upper shaft runs from x 3.5 to 15.5 at y 8, with a head at (15, 8) facing +x. The
        // lower shaft runs from x 20.5 to 8.5 at y 16, with a head at (9, 16) facing -x. The heads
        // are separate areas and are not stroked, so w does not change them.
        add("arrow.triangle.swap", {}, [](qreal w) {
            // Two arrows in opposite directions, one above the other, with solid heads.
            QPainterPath lines = polyline({{3.5, 8}, {15.5, 8}});
            lines.addPath(polyline({{20.5, 16}, {8.5, 16}}));
            return unite(
                {strokeArea(lines, w), arrowHead({15, 8}, {1, 0}, 5, 3.6), arrowHead({9, 16}, {-1, 0}, 5, 3.6)});
        });
        // The shaft runs from x 4 to 19 at y 12, and the head's two arms meet at its end, (19,
        // 12).
        add("arrow.right", {"go-next-symbolic"}, [](qreal w) {
            QPainterPath p = polyline({{4, 12}, {19, 12}});
            p.addPath(polyline({{13, 6}, {19, 12}, {13, 18}}));
            return strokeArea(p, w);
        });
        // The top runs straight from (5, 9) to (15, 9), turns through two cubics down to (15, 20),
        // and runs back left to (10, 20). The head's apex sits at the path's start, (5, 9).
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
        // A diagonal from (9, 15) to (16, 8), with the head's corner at its upper end (16, 8),
        // inside the square outline.
        add("arrow.up.right.square", {}, [](qreal w) {
            QPainterPath p = polyline({{9, 15}, {16, 8}});
            p.addPath(polyline({{10.5, 8}, {16, 8}, {16, 13.5}}));
            return unite({strokeArea(squareOutline(), w), strokeArea(p, w)});
        });
        // The down arrow is scaled to 0.45 about (12, 14), inside the document outline.
        add("arrow.down.doc", {}, [](qreal w) {
            return unite({docOutline(w), arrowDown().scaled(0.45, {12, 14}).area(w)});
        });
        // Stroked at 1.1 w, e.g. 2.2 for a w of 2.
        add("chevron.right", {"go-next-symbolic"}, [](qreal w) {
            return strokeArea(polyline({{9, 4.5}, {16.5, 12}, {9, 19.5}}), w * 1.1);
        });
        // quadrants covers the box from (0, 0) to (12, 12.2) and from (12, 12.2) to (24, 24.2),
        // which meet at the point the inner copy is mapped about. Intersecting keeps only those
        // two diagonal quarters of the inner shield, giving the checkered fill inside the stroked
        // outline.
        add("shield.checkered", {}, [](qreal w) {
            const QPainterPath inner = mapped(shieldOutline(), 0.78, {12, 12.2});
            const QPainterPath quadrants = unite({rect(0, 0, 12, 12.2), rect(12, 12.2, 12, 12)});
            return unite({strokeArea(shieldOutline(), w), inner.intersected(quadrants)});
        });
        // The screen outline spans y 3.5 to 17. The stand starts at the screen's bottom edge (y
        // 17) and stops at y 20.5, just above the foot line at y 20.8.
        add("desktopcomputer", {"computer-symbolic"}, [](qreal w) {
            QPainterPath stand = polyline({{12, 17}, {12, 20.5}});
            stand.addPath(polyline({{8, 20.8}, {16, 20.8}}));
            return unite({strokeArea(rect(2.5, 3.5, 19, 13.5, 2), w), strokeArea(stand, w)});
        });
        // An outlined screen above a solid base 21 wide, from x 1.5 to 22.5.
        add("laptopcomputer", {"computer-laptop-symbolic", "computer-symbolic"}, [](qreal w) {
            return unite({strokeArea(rect(4.5, 5, 15, 10.5, 1.8), w), rect(1.5, 17.5, 21, 2.2, 1.1)});
        });
        // bell(filled, w) gives both weights; slashed and withBadge derive the other bell variants
        // from it.
        add("bell", {"preferences-system-notifications-symbolic"}, [](qreal w) { return bell(false, w); });
        add("bell.fill", {}, [](qreal w) { return bell(true, w); });
        add("bell.slash", {"notifications-disabled-symbolic"}, [](qreal w) { return slashed(bell(false, w), w); });
        add("bell.slash.fill", {}, [](qreal w) { return slashed(bell(true, w), w); });
        add("bell.badge", {}, [](qreal w) {
            return withBadge(bell(false, w), disc({18.5, 5.5}, 3.6), {18.5, 5.5}, 3.6);
        });
        // The gear entries return gear().solids and ignore w, so gearshape, gearshape.fill and
        // gear all draw the same area.
        add("gearshape", {"emblem-system-symbolic", "preferences-system-symbolic"},
            [](qreal) { return gear().solids; });
        add("gearshape.fill", {}, [](qreal) { return gear().solids; });
        add("gear", {"emblem-system-symbolic", "preferences-system-symbolic"}, [](qreal) { return gear().solids; });
        add("folder", {"folder-symbolic"}, [](qreal w) { return strokeArea(folderShape(), w); });
        // Uniting the shape with its own stroke makes the filled folder reach the same outer edge
        // as the outline folder.
        add("folder.fill", {}, [](qreal w) { return unite({folderShape(), strokeArea(folderShape(), w)}); });
        // The badge disc is centred at (18, 18) with radius 5.4, the same centre and radius handed
        // to withBadge; the badge's mark is stroked at 0.9 w.
        add("folder.badge.questionmark", {}, [](qreal w) {
            return withBadge(strokeArea(folderShape(), w), filledBadge(questionmark(), {18, 18}, 5.4, w * 0.9),
                             {18, 18}, 5.4);
        });
        add("folder.badge.gearshape", {}, [](qreal w) {
            // The gear is mapped with 0.5 toward (18, 18), the badge centre.
            return withBadge(strokeArea(folderShape(), w), mapped(gear().solids, 0.5, {18, 18}), {18, 18}, 5.4);
        });
        add("doc", {"text-x-generic-symbolic"}, [](qreal w) { return docOutline(w); });
        // Three text lines inside the document outline; the last ends at x 13 instead of 16.
        add("doc.text", {}, [](qreal w) {
            return unite(
                {docOutline(w), textLines({{{8, 11}, {16, 11}}, {{8, 14.5}, {16, 14.5}}, {{8, 18}, {13, 18}}}, w)});
        });
        // The document is mapped with 0.9 toward (11, 11.5), away from the badge centred at (18,
        // 18).
        add("doc.badge.plus", {"document-new-symbolic"}, [](qreal w) {
            return withBadge(mapped(docOutline(w), 0.9, {11, 11.5}), filledBadge(plus(), {18, 18}, 5.4, w * 0.9),
                             {18, 18}, 5.4);
        });
        // A disc of radius 6 at (14.5, 15) is cut from the document, so its outline stops short of
        // the lens ring (radius 3.6 at (13.5, 14)). The handle leaves the ring at (16.2, 16.7) and
        // runs to (19.5, 20).
        add("doc.text.magnifyingglass", {}, [](qreal w) {
            QPainterPath lens = ring({13.5, 14}, 3.6, w);
            lens = unite({lens, strokeArea(polyline({{16.2, 16.7}, {19.5, 20}}), w)});
            return unite({docOutline(w).subtracted(disc({14.5, 15}, 6)), lens, textLines({{{8, 8}, {12, 8}}}, w)});
        });
        add("note.text", {}, [](qreal w) {
            return unite({strokeArea(rect(3, 3.5, 18, 17, 3), w),
                          textLines({{{7, 9}, {17, 9}}, {{7, 12.5}, {17, 12.5}}, {{7, 16}, {13, 16}}}, w)});
        });
        // Three bullets at x 8 line up with three text lines from x 11 to 16.5, at y 10, 14 and
        // 18. The solid clip, from y 2 to 6, overlaps the board's top edge at y 4.
        add("list.bullet.clipboard", {}, [](qreal w) {
            QPainterPath bullets = unite({disc({8, 10}, 1.2), disc({8, 14}, 1.2), disc({8, 18}, 1.2)});
            return unite({strokeArea(rect(4, 4, 16, 18, 2.5), w), rect(8.5, 2, 7, 4, 1.5), bullets,
                          textLines({{{11, 10}, {16.5, 10}}, {{11, 14}, {16.5, 14}}, {{11, 18}, {16.5, 18}}}, w)});
        });
        // The handle starts at (15, 15), about 7.07 from the lens centre (10, 10) and so just past
        // the ring's radius of 6.5. It is stroked at 1.3 w.
        add("magnifyingglass", {"edit-find-symbolic", "system-search-symbolic"}, [](qreal w) {
            return unite({ring({10, 10}, 6.5, w), strokeArea(polyline({{15, 15}, {20.5, 20.5}}), w * 1.3)});
        });
        add("clock", {"document-open-recent-symbolic"}, [](qreal w) { return clockFace(false, w); });
        add("clock.fill", {}, [](qreal w) { return clockFace(true, w); });
        add("clock.badge.exclamationmark.fill", {}, [](qreal w) {
            return withBadge(clockFace(true, w), filledBadge(exclamationmark(), {18.5, 18.5}, 5.2, w * 0.9),
                             {18.5, 18.5}, 5.2);
        });
        // This entry and clock.arrow.counterclockwise build the same area: the mirrored clockwise
        // arrow plus the clock hands scaled to 0.55.
        add("clock.arrow.circlepath", {}, [](qreal w) {
            return unite({mirrored(arrowClockwise().area(w)), clockHands().scaled(0.55).area(w)});
        });
        add("clock.badge", {}, [](qreal w) {
            return withBadge(clockFace(false, w), disc({18.5, 5.5}, 3.6), {18.5, 5.5}, 3.6);
        });
        add("clock.arrow.counterclockwise", {"document-open-recent-symbolic"}, [](qreal w) {
            return unite({mirrored(arrowClockwise().area(w)), clockHands().scaled(0.55).area(w)});
        });
        add("calendar", {"x-office-calendar-symbolic"}, [](qreal w) { return calendar(w); });
        // The clock hands are scaled to 0.5 about (18, 18), stroked at 0.8 w and cut out of the
        // badge disc, so they show as gaps in a solid dot.
        add("calendar.badge.clock", {}, [](qreal w) {
            return withBadge(calendar(w),
                             disc({18, 18}, 5.2).subtracted(clockHands().scaled(0.5, {18, 18}).area(w * 0.8)), {18, 18},
                             5.2);
        });
        // The diagonal's ends, (5.3, 5.3) and (18.7, 18.7), each lie 6.7 x sqrt 2, about 9.48,
        // from (12, 12), next to the ring's radius of 9.5.
        add("nosign", {}, [](qreal w) {
            return unite({ring(kCentre, 9.5, w), strokeArea(polyline({{5.3, 5.3}, {18.7, 18.7}}), w)});
        });
        // The body outline spans x 5 to 19 and y 10.5 to 21.5, with the shackle above it.
        add("lock", {}, [](qreal w) {
            return unite({strokeArea(rect(5, 10.5, 14, 11, 2.5), w), strokeArea(shackle(10.5, 8, 4), w)});
        });
        // The shackle is moved 6 right and 1.5 up. A rounded rectangle 1 larger than the body on
        // every side (x 4–20, y 10–22) is then cut from it, leaving a gap between its leg and the
        // body outline.
        add("lock.open", {"changes-allow-symbolic"}, [](qreal w) {
            // The shackle lifted and swung aside, its free leg clear of the body.
            return unite({strokeArea(rect(5, 10.5, 14, 11, 2.5), w),
                          strokeArea(shackle(10.5, 8, 4).translated(6, -1.5), w).subtracted(rect(4, 10, 16, 12, 2.5))});
        });
        // The solid body starts at y 10, half a unit above the outline body's 10.5, and keeps the
        // same bottom at 21.5.
        add("lock.fill", {"changes-prevent-symbolic", "system-lock-screen-symbolic"}, [](qreal w) {
            return unite({rect(5, 10, 14, 11.5, 2.5), strokeArea(shackle(10.5, 8, 4), w)});
        });
        // The right leg starts on the body's top edge at y 10.5, while the left leg ends at y 7.8,
        // 2.7 above it, so the shackle stands open.
        add("lock.open", {"changes-allow-symbolic"}, [](qreal w) {
            // The shackle lifted out of the body on the left.
            QPainterPath open;
            open.moveTo(16, 10.5);
            open.lineTo(16, 7);
            open.cubicTo(16, 1.7, 8, 1.7, 8, 7);
            open.lineTo(8, 7.8);
            return unite({strokeArea(rect(5, 10.5, 14, 11, 2.5), w), strokeArea(open, w)});
        });
        // A small solid body from x 8.5 to 15.5 and a shackle stroked at 0.8 w, inside the stroked
        // shield outline.
        add("lock.shield", {}, [](qreal w) {
            return unite(
                {strokeArea(shieldOutline(), w), rect(8.5, 11, 7, 5.5, 1.2), strokeArea(shackle(11, 9.5, 2), w * 0.8)});
        });
        // The bow is a disc of radius 4.8 at (7, 12) with a hole of radius 1.5 at (5.8, 12). The
        // shaft runs from x 11 to 21, with teeth at x 15 (down to 14.5) and x 18 (down to 15.5),
        // all stroked at 1.2 w.
        add("key.fill", {}, [](qreal w) {
            QPainterPath shaft = polyline({{11, 12}, {21, 12}});
            shaft.addPath(polyline({{18, 12}, {18, 15.5}}));
            shaft.addPath(polyline({{15, 12}, {15, 14.5}}));
            return unite({disc({7, 12}, 4.8).subtracted(disc({5.8, 12}, 1.5)), strokeArea(shaft, w * 1.2)});
        });
        // The same shaft as key.fill without the tooth at x 15, with an outline ring for the bow,
        // slashed as a whole.
        add("key.slash", {}, [](qreal w) {
            QPainterPath shaft = polyline({{11, 12}, {21, 12}});
            shaft.addPath(polyline({{18, 12}, {18, 15.5}}));
            return slashed(unite({ring({7, 12}, 4, w), strokeArea(shaft, w)}), w);
        });
        // network and globe draw the same globeShape; only network has theme names.
        add("network", {"network-workgroup-symbolic", "network-wired-symbolic"}, [](qreal w) { return globeShape(w); });
        add("globe", {}, [](qreal w) { return globeShape(w); });
        add("wifi", {"network-wireless-symbolic"}, [](qreal w) { return wifiArcs(w); });
        add("wifi.slash", {"network-wireless-offline-symbolic"}, [](qreal w) { return slashed(wifiArcs(w), w); });
        // The arcs are mapped by 0.85 toward (10, 12), beside the exclamation mark scaled to 0.7
        // about (20.5, 12).
        add("wifi.exclamationmark", {}, [](qreal w) {
            return unite({mapped(wifiArcs(w), 0.85, {10, 12}), exclamationmark().scaled(0.7, {20.5, 12}).area(w)});
        });
        // A mast from y 10 to 21 below a dot at (12, 9).
        add("antenna.radiowaves.left.and.right", {"network-transmit-receive-symbolic"}, [](qreal w) {
            return unite(
                {radiowaves(9, {4.5, 8.0}, w), disc({12, 9}, 1.8), strokeArea(polyline({{12, 10}, {12, 21}}), w)});
        });
        add("dot.radiowaves.left.and.right", {}, [](qreal w) {
            return unite({radiowaves(12, {5.0, 9.0}, w), disc(kCentre, 2)});
        });
        // Two cubics between (2, 12) and (22, 12), with control points at y 5 and 19, close into
        // an almond outline around a solid pupil of radius 3.2.
        add("eye", {"view-reveal-symbolic"}, [](qreal w) {
            QPainterPath lens;
            lens.moveTo(2, 12);
            lens.cubicTo(6, 5, 18, 5, 22, 12);
            lens.cubicTo(18, 19, 6, 19, 2, 12);
            lens.closeSubpath();
            return unite({strokeArea(lens, w), disc(kCentre, 3.2)});
        });
        // A head bar from x 9 to 15 at y 3. The body runs down from x 10 and 14 and widens to a
        // rim from x 6.5 to 17.5 at y 13. The needle continues from (12, 13) to (12, 21.5).
        add("pin", {}, [](qreal w) {
            // A push pin: head, body widening to its rim, needle.
            QPainterPath body = polyline({{9, 3}, {15, 3}});
            body.addPath(polyline({{10, 3}, {10, 8.5}, {6.5, 13}, {17.5, 13}, {14, 8.5}, {14, 3}}));
            return unite({strokeArea(body, w), strokeArea(polyline({{12, 13}, {12, 21.5}}), w)});
        });
        // The true argument closes the outline from (3, 12) back to (3, 3); a solid dot of radius
        // 1.6 sits near that square corner.
        add("tag", {}, [](qreal w) {
            const QPainterPath tag = polyline({{3, 3}, {12, 3}, {21, 12}, {12, 21}, {3, 12}}, true);
            return unite({strokeArea(tag, w), disc({7.5, 7.5}, 1.6)});
        });
        // The bar heights 7.5, 12.5 and 17, from tops at y 13, 8 and 3.5, all end at y 20.5, so
        // the bars share one baseline.
        add("chart.bar", {}, [](qreal w) {
            return unite({strokeArea(rect(3.5, 13, 4, 7.5, 1), w), strokeArea(rect(10, 8, 4, 12.5, 1), w),
                          strokeArea(rect(16.5, 3.5, 4, 17, 1), w)});
        });
        // The axes meet at (3, 21), and the data line rises from (6.5, 16.5) to (20, 6).
        add("chart.xyaxis.line", {}, [](qreal w) {
            return unite({strokeArea(polyline({{3, 3}, {3, 21}, {21, 21}}), w),
                          strokeArea(polyline({{6.5, 16.5}, {10.5, 11}, {14, 14}, {20, 6}}), w)});
        });
        // The needle points straight up from the hub at (12, 14) to y 7.
        add("gauge.with.dots.needle.bottom.50percent", {}, [](qreal w) {
            return unite({ring(kCentre, 9.5, w), strokeArea(polyline({{12, 14}, {12, 7}}), w), disc({12, 14}, 2.2)});
        });
        // A closed polygon returned as is; like heart.fill, person.fill and paperplane.fill, it
        // ignores w and fills its whole outline.
        add("bolt.fill", {}, [](qreal) {
            return polyline({{13.5, 2}, {4.5, 13.5}, {11, 13.5}, {10, 22}, {19.5, 10}, {13, 10}}, true);
        });
        add("heart.fill", {}, [](qreal) { return heartShape(); });
        add("heart.text.square", {}, [](qreal w) {
            return unite({strokeArea(squareOutline(), w), mapped(heartShape(), 0.4, {12, 9.5}),
                          textLines({{{8, 15}, {16, 15}}, {{8, 17.5}, {13, 17.5}}}, w * 0.8)});
        });
        // The shoulders curve from (4, 21) up to y 13.5 and back down to (20, 21), closed along
        // the bottom, below a head disc of radius 4.3 at (12, 7.5).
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
        // The building is stroked at 1.5 w before being mapped by 0.55, so its lines end near 0.83
        // w instead of 0.55 w.
        add("building.2.crop.circle", {}, [](qreal w) {
            return unite({ring(kCentre, 9.8, w), mapped(buildingShape(w * 1.5), 0.55)});
        });
        // A hexagon for the box outline, plus the top face's edges meeting at (12, 11.5) and the
        // front edge down to (12, 21.5), all in one stroke.
        add("shippingbox", {"package-x-generic-symbolic"}, [](qreal w) {
            QPainterPath box = polyline({{12, 2.5}, {20.5, 7}, {20.5, 17}, {12, 21.5}, {3.5, 17}, {3.5, 7}}, true);
            box.addPath(polyline({{3.5, 7}, {12, 11.5}, {20.5, 7}}));
            box.addPath(polyline({{12, 11.5}, {12, 21.5}}));
            return strokeArea(box, w);
        });
        // The box is a smaller hexagon shifted right to x 7–21. The back arrow runs left from x 9
        // to 1.5 at y 19, with its head at (1.5, 19).
        add("shippingbox.and.arrow.backward", {}, [](qreal w) {
            QPainterPath box = polyline({{14, 4}, {21, 7.5}, {21, 16}, {14, 19.5}, {7, 16}, {7, 7.5}}, true);
            box.addPath(polyline({{7, 7.5}, {14, 11}, {21, 7.5}}));
            QPainterPath arrow = polyline({{1.5, 19}, {9, 19}});
            arrow.addPath(polyline({{4.5, 16}, {1.5, 19}, {4.5, 22}}));
            return unite({strokeArea(box, w), strokeArea(arrow, w)});
        });
        add("app", {}, [](qreal w) { return appTile(false, w); });
        add("app.fill", {}, [](qreal w) { return appTile(true, w); });
        // FlatCap ends each dash exactly at its pattern length, and WindingFill fills every region
        // the stroke pieces cover, including where they overlap.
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
        // A solid dot of radius 3.6 at (19, 5) serves as a badge with no mark.
        add("app.badge.fill", {}, [](qreal w) {
            return withBadge(appTile(true, w), disc({19, 5}, 3.6), {19, 5}, 3.6);
        });
        add("arrow.down.app", {}, [](qreal w) { return unite({appTile(false, w), arrowDown().scaled(0.5).area(w)}); });
        // The front card spans x 3–18 and y 8–20. The back card's edge runs from (6, 5) to (21, 5)
        // and down to (21, 15). The play triangle, scaled to 0.42 about (19, 18.5), is cut out of
        // the badge disc.
        add("rectangle.stack.badge.play", {}, [](qreal w) {
            QPainterPath stack = rect(3, 8, 15, 12, 2.5);
            QPainterPath back = polyline({{6, 5}, {19, 5}, {21, 5}, {21, 15}});
            return withBadge(unite({strokeArea(stack, w), strokeArea(back, w)}),
                             disc({18.5, 18.5}, 5.2).subtracted(playTriangle().scaled(0.42, {19, 18.5}).solids),
                             {18.5, 18.5}, 5.2);
        });
        add("externaldrive", {"drive-harddisk-symbolic"}, [](qreal w) { return driveShape(7, {17.5, 12}, w); });
        // A drive box from y 4 to 13 with a dot at (17, 8.5); the cable drops from y 14 to 19 onto
        // a base line at y 20.
        add("externaldrive.connected.to.line.below", {"network-server-symbolic"}, [](qreal w) {
            QPainterPath line = polyline({{12, 14}, {12, 19}});
            line.addPath(polyline({{3, 20}, {21, 20}}));
            return unite({strokeArea(rect(3, 4, 18, 9, 2.5), w), disc({17, 8.5}, 1.2), strokeArea(line, w)});
        });
        // The three drive badges differ only in the mark passed to driveWithBadge.
        add("externaldrive.badge.plus", {}, [](qreal w) { return driveWithBadge(plus(), w); });
        add("externaldrive.badge.minus", {}, [](qreal w) { return driveWithBadge(minus(), w); });
        add("externaldrive.badge.xmark", {}, [](qreal w) { return driveWithBadge(xmark(), w); });
        // The tube outline is cut by a disc of radius 3 around the bulb centre (12, 18), so it
        // stops at the bulb ring (radius 3.6) instead of crossing it. The column from y 7 to 17
        // reaches into the solid bulb.
        add("thermometer.high", {}, [](qreal w) {
            QPainterPath tube = rect(9.5, 2.5, 5, 13, 2.5);
            return unite({strokeArea(tube, w).subtracted(disc({12, 18}, 3)), ring({12, 18}, 3.6, w),
                          disc({12, 18}, 2.2), strokeArea(polyline({{12, 7}, {12, 17}}), w)});
        });
        // A body outline from x 2 to 19.5, a solid level block from x 4.5 to 8.5 inside it, and a
        // solid terminal from x 20.5 to 22.5.
        add("battery.25percent", {"battery-low-symbolic"}, [](qreal w) {
            return unite({strokeArea(rect(2, 7, 17.5, 10, 2.5), w), rect(4.5, 9.5, 4, 5, 1), rect(20.5, 10, 2, 4, 1)});
        });
        // Three tracks stroked at 0.8 w, each with a knob of radius 2.6 at a different x: 15, 8
        // and 13.
        add("slider.horizontal.3", {}, [](qreal w) {
            QPainterPath lines = polyline({{3, 6}, {21, 6}});
            lines.addPath(polyline({{3, 12}, {21, 12}}));
            lines.addPath(polyline({{3, 18}, {21, 18}}));
            return unite({strokeArea(lines, w * 0.8), disc({15, 6}, 2.6), disc({8, 12}, 2.6), disc({13, 18}, 2.6)});
        });
        // Four fingers at x 7, 10, 13 and 16 rise from y 12; the outer two stop at y 6 and the
        // inner two at y 4. The palm runs from (5.5, 11) round a bottom at y 21.5 to (19.5, 11).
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
        // Rings of radius 4 at x 7 and 17 span x 3–11 and 13–21, so the bridge from x 11 to 13
        // joins their edges; the eyepieces sit above, from y 4 to 12.
        add("binoculars", {}, [](qreal w) {
            return unite({ring({7, 15}, 4, w), ring({17, 15}, 4, w), strokeArea(rect(5, 4, 4, 8, 1.5), w),
                          strokeArea(rect(15, 4, 4, 8, 1.5), w), strokeArea(polyline({{11, 14}, {13, 14}}), w)});
        });
        // Six cubics trace the closed cloud outline from (7, 19), round its bumps, and back along
        // the base at y 19; the up arrow, scaled to 0.42 about (12, 13), sits inside it.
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
        // Three pins at 8, 12 and 16 on each of the four sides, each 2.5 long from the body edge
        // at 5 or 19 outward and stroked at 0.8 w, around a solid 6 x 6 core at (9, 9).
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
        // Five pins, 3 apart from x 6 to 18, on the top and bottom edges only.
        add("memorychip", {}, [](qreal w) {
            QPainterPath pins;
            for (const qreal x : {6.0, 9.0, 12.0, 15.0, 18.0}) {
                pins.addPath(polyline({{x, 2.5}, {x, 5}}));
                pins.addPath(polyline({{x, 19}, {x, 21.5}}));
            }
            return unite({strokeArea(rect(3, 5, 18, 14, 2), w), strokeArea(pins, w * 0.8)});
        });
        // Draws the same driveShape as externaldrive.
        add("internaldrive", {"drive-harddisk-symbolic"}, [](qreal w) { return driveShape(7, {17.5, 12}, w); });
        // arcMoveTo starts the path at the arc's first point without a line from the origin. The
        // arc then sweeps 300 degrees, leaving a 60-degree opening, and the bar from y 2.5 to 11
        // joins it in the same stroke.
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

const SymbolEntry *findSymbol(const QString &name)
{
    // Built on the first call; its pointers refer into symbolTable's static vector, which is never
    // changed after it is built.
    static const QHash<QString, const SymbolEntry *> index = [] {
        QHash<QString, const SymbolEntry *> result;
        for (const SymbolEntry &entry : symbolTable()) {
            // QHash::insert replaces an existing key, so when a name occurs more than once in the
            // table, the later entry is the one found.
            result.insert(entry.name, &entry);
        }
        return result;
    }();
    return index.value(name, nullptr);
}

} // namespace vigilex::kit::symbols
