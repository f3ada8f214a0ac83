#pragma once

#include <QColor>
#include <QFrame>

class QHBoxLayout;
class QVBoxLayout;

namespace vigilex::kit {
class ColorDot;
class ElidedLabel;
} // namespace vigilex::kit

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

    // An app card's frame: the column (12-pixel margins, `spacing` between rows) and its first row begun
    // with the status dot and the app's name (elided, "appName"); the card adds what follows the name.
    struct AppCardLayout
    {
        QVBoxLayout *column;
        QHBoxLayout *title;
        kit::ColorDot *dot;
        kit::ElidedLabel *name;
    };
    AppCardLayout layOutAsAppCard(int spacing);

private:
    QColor m_tint;
};

} // namespace vigilex::machinepage
