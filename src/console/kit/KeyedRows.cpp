/*
 * Keeps a layout's rows in step with a list of keys. sync drops rows whose key is gone, makes rows
 * for new keys through the given factory, and moves kept rows to their key's place. m_insert hides
 * whether the layout is a box or a flow layout.
 */
#include "console/kit/KeyedRows.h"

#include "console/kit/FlowLayout.h"

#include <QBoxLayout>
#include <QSet>

namespace vigilex::kit {

KeyedRows::KeyedRows(QBoxLayout *layout)
    : m_layout(layout), m_insert([layout](int index, QWidget *row) { layout->insertWidget(index, row); })
{
}

KeyedRows::KeyedRows(FlowLayout *layout)
    : m_layout(layout), m_insert([layout](int index, QWidget *row) { layout->insertWidget(index, row); })
{
}

void KeyedRows::sync(const QStringList &given, const std::function<QWidget *(const QString &key)> &make)
{
    // A key given twice gets one row, at its first place.
    QStringList keys;
    QSet<QString> wanted;
    for (const QString &key : given) {
        if (!wanted.contains(key)) {
            wanted.insert(key);
            keys.append(key);
        }
    }
    // Entries with a null widget are removed too, so make is called again for their keys.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (wanted.contains(it.key()) && it.value()) {
            ++it;
            continue;
        }
        if (QWidget *gone = it.value()) {
            // The row may hold the control whose click led here: hide it now, delete it later.
            m_layout->removeWidget(gone);
            gone->hide();
            gone->deleteLater();
        }
        it = m_rows.erase(it);
    }
    for (int index = 0; index < keys.size(); ++index) {
        const QString &key = keys.at(index);
        QWidget *row = m_rows.value(key);
        if (!row) {
            row = make(key);
            m_rows.insert(key, row);
            m_insert(index, row);
            continue;
        }
        // Rows are placed in key order, so every index before this one already holds its final
        // row. A row found at any other index is taken out and inserted again here.
        if (m_layout->indexOf(row) != index) {
            m_layout->removeWidget(row);
            m_insert(index, row);
        }
    }
    m_keys = keys;
}

QWidget *KeyedRows::row(const QString &key) const
{
    return m_rows.value(key);
}

} // namespace vigilex::kit
