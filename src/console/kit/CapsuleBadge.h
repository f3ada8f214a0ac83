#pragma once

#include <QColor>
#include <QLabel>

namespace vigilex::kit {

// A short text on a capsule: caption-2 text in the secondary style on a quaternary fill, 6 px of space
// left and right and 2 px above and below, unless other colours are set. The text is plain text.
class CapsuleBadge : public QLabel
{
    Q_OBJECT
public:
    explicit CapsuleBadge(const QString &text = QString(), QWidget *parent = nullptr);

    // Custom colours; invalid colours fall back to the standard ones.
    void setColors(const QColor &text, const QColor &fill);
    QColor fillColor() const;
    QColor textColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_text;
    QColor m_fill;
};

} // namespace vigilex::kit
