#pragma once

#include <QLayout>
#include <QList>

#include <optional>

namespace vigilex::kit {

// A wrapping layout: its items sit side by side at their size hints and a new line starts when the next
// item no longer fits the width, like words in a paragraph. Items are top-aligned within their line and
// lines are left-aligned; an item wider than the whole width sits alone on its line, narrowed to the width as
// far as its minimum size allows (an item that cannot shrink keeps its size and runs past the width).
// Hidden widgets take no place. One spacing is both the gap between neighbours and between lines; without
// one set, the style's layout spacing is used. The layout has a height for its width.
class FlowLayout : public QLayout
{
    Q_OBJECT
public:
    // `spacing` below 0: the style's.
    explicit FlowLayout(QWidget *parent = nullptr, int spacing = -1);
    ~FlowLayout() override;

    // Where each laid-out item goes and the size they take together, for a width (none: unlimited).
    struct Arrangement
    {
        QList<QRect> frames; // one per visible item, in order, relative to the content's top left
        QSize size;          // the widest line and the total height; (0, 0) without items
    };
    Arrangement arrange(std::optional<int> width) const;

    void setSpacing(int spacing) override;
    int spacing() const override;

    void addItem(QLayoutItem *item) override;
    // Puts `widget` at `index` among the items (past the end: last).
    void insertWidget(int index, QWidget *widget);
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QLayoutItem *> m_items;
    int m_spacing;
};

} // namespace vigilex::kit
