#pragma once

#include <QColor>
#include <QWidget>

namespace vigilex::kit {

// A filled circle of a fixed diameter in one colour (status dots, pipeline dots).
class ColorDot : public QWidget
{
    Q_OBJECT
public:
    explicit ColorDot(const QColor &color = QColor(), int diameter = 8, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

} // namespace vigilex::kit
