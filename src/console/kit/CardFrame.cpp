#include "console/kit/CardFrame.h"

#include "console/kit/Palette.h"
#include "console/kit/TextStyles.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vigilex::kit {

CardFrame::CardFrame(const QString &title, QWidget *parent) : QFrame(parent)
{
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    m_title->setTextFormat(Qt::PlainText);
    styleLabel(m_title, TextStyle::headline, Foreground::primary);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 10, 12, 10);
    outer->setSpacing(8);
    outer->addWidget(m_title);
    m_content = new QVBoxLayout();
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(6);
    outer->addLayout(m_content);

    setTitle(title);
}

void CardFrame::addWidget(QWidget *widget)
{
    m_content->addWidget(widget);
}

QString CardFrame::title() const
{
    return m_title->text();
}

void CardFrame::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

void CardFrame::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void CardFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    const QColor base = palette().color(QPalette::Base);
    const QColor window = palette().color(QPalette::Window);
    // Halfway between the window and the base colour: visible on both light and dark palettes.
    const QColor fill =
        QColor::fromRgbF((base.redF() * 2 + window.redF()) / 3, (base.greenF() * 2 + window.greenF()) / 3,
                         (base.blueF() * 2 + window.blueF()) / 3);
    painter.fillPath(path, fill);
    painter.setPen(QPen(withOpacity(palette().color(QPalette::WindowText), 0.12), 1));
    painter.drawPath(path);
}

} // namespace vigilex::kit
