#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace vigilex::kit {

// A label that shows one system symbol in one colour, sized like text of `designPoints` on the 13-point
// body scale (TextStyles). An unknown symbol name shows nothing. The symbol and colour are readable for
// tests.
class SymbolLabel : public QLabel
{
    Q_OBJECT
public:
    explicit SymbolLabel(const QString &symbolName = QString(), const QColor &color = QColor(), qreal designPoints = 13,
                         QWidget *parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    QColor color() const { return m_color; }
    qreal designPoints() const { return m_designPoints; }

    void setSymbol(const QString &symbolName);
    void setColor(const QColor &color);
    void setSymbolAndColor(const QString &symbolName, const QColor &color);
    void setDesignPoints(qreal designPoints);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    QString m_symbolName;
    QColor m_color;
    qreal m_designPoints;
};

} // namespace vigilex::kit
