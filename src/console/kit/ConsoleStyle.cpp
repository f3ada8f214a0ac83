#include "console/kit/ConsoleStyle.h"

#include <QIconEngine>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

#include <cmath>
#include <memory>
#include <optional>

namespace vigilex::kit {

namespace {

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

// How far apart two colours are to the eye, as the difference of their lightness (0...255), the
// placeholder's own transparency taken into account.
int lightnessGap(const QColor &over, const QColor &base)
{
    const double alpha = over.alphaF();
    const double shown = alpha * over.lightness() + (1.0 - alpha) * base.lightness();
    return static_cast<int>(std::lround(std::abs(shown - base.lightness())));
}

// A standard icon of a style, taken from it when first needed.
class DeferredStandardIcon : public QIconEngine
{
public:
    DeferredStandardIcon(const QStyle *style, QStyle::StandardPixmap which, const QStyleOption *option,
                         const QWidget *widget)
        : m_style(style), m_which(which), m_widget(widget)
    {
        if (option) {
            m_option = *option;
        }
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The size asked for is in device pixels.
        const QSize logical(qRound(size.width() / scale), qRound(size.height() / scale));
        return icon().pixmap(logical, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return icon().isNull(); }
    QIconEngine *clone() const override { return new DeferredStandardIcon(*this); }
    QString key() const override { return QStringLiteral("vigilex-deferred-standard"); }

private:
    const QIcon &icon()
    {
        if (!m_icon) {
            m_icon = m_style ? m_style->standardIcon(m_which, &m_option, m_widget) : QIcon();
        }
        return *m_icon;
    }

    QPointer<const QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QStyleOption m_option;
    QPointer<const QWidget> m_widget;
    std::optional<QIcon> m_icon;
};

} // namespace

QPalette withReadablePlaceholder(QPalette palette)
{
    // Below this gap placeholder text is hard to make out at a glance.
    constexpr int readableGap = 60;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor base = palette.color(group, QPalette::Base);
        if (lightnessGap(palette.color(group, QPalette::PlaceholderText), base) >= readableGap) {
            continue;
        }
        QColor placeholder = palette.color(group, QPalette::Text);
        placeholder.setAlphaF(0.5);
        palette.setColor(group, QPalette::PlaceholderText, placeholder);
    }
    return palette;
}

ConsoleStyle::ConsoleStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ConsoleStyle::polish(QPalette &palette)
{
    QProxyStyle::polish(palette);
    palette = withReadablePlaceholder(palette);
}

void ConsoleStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    const bool outlined = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton ||
                          element == PE_FrameLineEdit || element == PE_PanelLineEdit;
    if (!outlined || !option || !isDark(option->palette)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Fusion's outline is the window colour darkened by 40 %; from this lighter window it is a mid grey
    // that reads on dark cards and panels.
    std::unique_ptr<QStyleOption> copy;
    if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option)) {
        copy = std::make_unique<QStyleOptionFrame>(*frame);
    } else if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
        copy = std::make_unique<QStyleOptionButton>(*button);
    } else {
        copy = std::make_unique<QStyleOption>(*option);
    }
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor window = copy->palette.color(group, QPalette::Window);
        copy->palette.setColor(group, QPalette::Window, window.lighter(260));
    }
    QProxyStyle::drawPrimitive(element, copy.get(), painter, widget);
}

QIcon ConsoleStyle::standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const
{
    // Widgets ask for their standard icons as they are built (a text field's clear button, a menu bar's
    // overflow arrow), mostly never to show them. The icons are pictures, and the image reader that decodes
    // the first of them loads every image format plugin on the machine (and the libraries they need) to ask
    // which one reads it; so an icon is read from the base style the first time it is drawn or measured.
    return QIcon(new DeferredStandardIcon(baseStyle(), icon, option, widget));
}

} // namespace vigilex::kit
