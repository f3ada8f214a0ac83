#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QWidget>

namespace vigilex::kit {

// A small spinning arc that says "working on it". It turns only while it is shown (a hidden indicator
// costs nothing). Its accessible name is "Loading" unless the caller names what is loading.
class BusyIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit BusyIndicator(int diameter = 16, QWidget *parent = nullptr);

    // Whether the arc is turning now (only while the indicator is visible).
    bool isAnimating() const { return m_timer.isActive(); }
    // The arc's colour; invalid: the secondary foreground.
    void setColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QBasicTimer m_timer;
    int m_diameter;
    int m_angle = 0;
    QColor m_color;
};

} // namespace vigilex::kit
