#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <functional>

class QGridLayout;

namespace vigilex::machinepage {

// A three-column grid of cards keyed by an identifier (fewer columns when the width holds fewer cards). setKeys keeps
// the card of every identifier that stays and lays the grid out again only when the order of the identifiers changes,
// so a periodic reload of the same list changes no widget; the caller then updates each card in place through card().
class AppCardGrid : public QWidget
{
    Q_OBJECT
public:
    using Factory = std::function<QWidget *(const QString &key, QWidget *parent)>;
    AppCardGrid(Factory factory, QWidget *parent = nullptr);
    void setKeys(const QStringList &keys);
    QWidget *card(const QString &key) const { return m_cards.value(key); }
    const QStringList &keys() const { return m_keys; }
    // How many times the grid was laid out (for the check that a reload keeps it).
    int layoutCount() const { return m_layouts; }
    // How many columns the cards take now: three, or fewer where three would not fit the width.
    int columns() const { return m_columns; }
    // One card's width: the grid takes fewer columns rather than widen the page.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    int cardMinimumWidth() const;

    Factory m_factory;
    int m_columns = 3;
    QGridLayout *m_grid;
    QStringList m_keys;
    QHash<QString, QWidget *> m_cards;
    int m_layouts = 0;
};

} // namespace vigilex::machinepage
