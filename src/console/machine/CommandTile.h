#pragma once

#include <QToolButton>

namespace vigilex::machinepage {

// A command tile: the symbol, a title over a subtitle, on a grey rounded panel.
class CommandTile : public QToolButton
{
    Q_OBJECT
public:
    CommandTile(const QString &symbol, const QString &title, const QString &subtitle, const QString &objectName,
                QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The wrapped title's width: three tiles share a narrow page.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vigilex::machinepage
