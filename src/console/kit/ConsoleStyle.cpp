#include "console/kit/ConsoleStyle.h"

#include <QStyleFactory>
#include <QStyleOption>

#include <cmath>
#include <memory>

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

} // namespace vigilex::kit
