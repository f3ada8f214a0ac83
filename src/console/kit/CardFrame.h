#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace vigilex::kit {

// A rounded card: a lightly filled, lightly bordered panel with an optional title and a vertical content
// layout. Also serves as a grouped-form section (title above, rows inside).
class CardFrame : public QFrame
{
    Q_OBJECT
public:
    explicit CardFrame(const QString &title = QString(), QWidget *parent = nullptr);

    // Where the card's content goes.
    QVBoxLayout *contentLayout() const { return m_content; }
    void addWidget(QWidget *widget);

    QString title() const;
    void setTitle(const QString &title);
    // The title label ("cardTitle"); hidden while the title is empty.
    QLabel *titleLabel() const { return m_title; }

    void setCornerRadius(qreal radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QVBoxLayout *m_content;
    qreal m_radius = 8;
};

} // namespace vigilex::kit
