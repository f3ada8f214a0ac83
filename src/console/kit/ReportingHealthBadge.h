#pragma once

#include "console/base/ReportingHealth.h"

#include <QColor>
#include <QWidget>

namespace vigilex {

// The view colour of a grade: green, yellow, orange, red (three grades) or the secondary foreground.
QColor healthColor(ReportingHealth health);
// The same mapping for the tray icon's image, except that unknown is a mid grey that shows on any panel.
QColor healthStatusColor(ReportingHealth health);

// The grade's symbol in its colour, and nothing else; its accessible name and tooltip are the grade's label.
class ReportingHealthBadge : public QWidget
{
    Q_OBJECT
public:
    explicit ReportingHealthBadge(ReportingHealth health = ReportingHealth::unknown, qreal size = 14,
                                  QWidget *parent = nullptr);

    ReportingHealth health() const { return m_health; }
    void setHealth(ReportingHealth health);

    QSize sizeHint() const override;

    // Draws the badge of `health` centred in `rect` (item delegates paint it this way, without a widget).
    static void paint(QPainter &painter, const QRectF &rect, ReportingHealth health, qreal size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ReportingHealth m_health;
    qreal m_size;
};

} // namespace vigilex
