#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace vigilex::kit {

// A circular gauge over the range 0 to 1: a faint full ring with an arc in the tint from the top,
// clockwise, as far as the value, and a short text (usually the percentage) in its centre. The value is
// held within 0...1 (a value above 1 shows a full ring; a value that is not a number shows an empty one);
// the text is the caller's, so it may read "125%".
//
// For assistive technology it is a progress bar named by its accessible name (the gauge's title, set by
// the caller: "CPU"), whose value text is the centre text and whose current value is the fraction.
class CircularGauge : public QWidget
{
    Q_OBJECT
public:
    explicit CircularGauge(QWidget *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double fraction);
    QString centreText() const { return m_centreText; }
    void setCentreText(const QString &text);
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);

    int diameter() const { return m_diameter; }
    void setDiameter(int diameter);
    qreal lineWidth() const { return m_lineWidth; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    CircularGauge(int diameter, qreal lineWidth, QFont centreFont, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;

private:
    // The faint full ring, drawn once per size, tint and pixel ratio: stroking a thick antialiased ring is
    // most of a repaint's cost, and the gauge repaints with every new figure.
    const QPixmap &track(const QColor &tint);

    double m_value = 0;
    QString m_centreText;
    QColor m_tint;
    int m_diameter;
    qreal m_lineWidth;
    QFont m_centreFont;
    QPixmap m_track;
    QRgb m_trackTint = 0;
};

} // namespace vigilex::kit
