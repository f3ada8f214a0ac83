#pragma once

#include <QColor>
#include <QFrame>

namespace vigilex::machinepage {

// A card of a section: a rounded rectangle filled with its tint at 6 % opacity, outlined at 20 %.
class TintedCard : public QFrame
{
    Q_OBJECT
public:
    explicit TintedCard(QWidget *parent = nullptr);
    void setTint(const QColor &tint);
    QColor tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
};

} // namespace vigilex::machinepage
