/*
 * Declares a static label in vigilex that is visible only inside this file.
 */
#include <QLabel>

namespace vigilex {

static QLabel *label(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

} // namespace vigilex
