#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QLayout;

namespace vigilex::kit {

class FlowLayout;

// The rows of a short list of widgets kept by key (a page's sections, its rows, its activity lines).
//
// sync() makes the layout hold one widget per key in the given order: the widgets of keys it already holds
// stay (moved only when the order changed), new keys get a widget from `make`, the widgets of keys that
// went are hidden and deleted later. A row that stays keeps its focus, its open menu and a press in
// progress; its owner updates its texts in place. The rows take the first places of the layout, so
// whatever the owner adds after them (a stretch) stays last.
class KeyedRows
{
public:
    explicit KeyedRows(QBoxLayout *layout);
    // Chips kept by key in a wrapping layout.
    explicit KeyedRows(FlowLayout *layout);

    void sync(const QStringList &keys, const std::function<QWidget *(const QString &key)> &make);

    // The widget of `key`, or none.
    QWidget *row(const QString &key) const;
    const QStringList &keys() const { return m_keys; }

private:
    QLayout *m_layout;
    std::function<void(int index, QWidget *row)> m_insert;
    QStringList m_keys;
    QHash<QString, QPointer<QWidget>> m_rows;
};

} // namespace vigilex::kit
