#pragma once

#include <QToolButton>

class QMenu;

namespace vigilex::machinepage {

// A button that opens its menu below itself when pressed, without waiting for it to close (no nested event
// loop, so assistive technology and the page's loads go on while it is open).
class PopupMenuButton : public QToolButton
{
    Q_OBJECT
public:
    explicit PopupMenuButton(QWidget *parent = nullptr);
    QMenu *popupMenu() const { return m_menu; }

private:
    QMenu *m_menu;
};

} // namespace vigilex::machinepage
