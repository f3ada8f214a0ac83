#pragma once

#include <QProxyStyle>

namespace vigilex::kit {

// The console's widget style: Fusion, with two mends for dark palettes. Fusion outlines check boxes, radio
// buttons and text fields with the window colour darkened, which vanishes on a dark window; here those
// outlines are drawn from a lighter window colour when the palette is dark. And a placeholder colour that
// cannot be told from the field's background (some desktop themes give dark placeholder text with a dark
// base) is replaced by the field's text colour at half strength. Standard icons are
// read from their pictures when first drawn, not when asked for (see standardIcon).
class ConsoleStyle : public QProxyStyle
{
    Q_OBJECT
public:
    ConsoleStyle();

    void polish(QPalette &palette) override;
    using QProxyStyle::polish;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

// The palette with its placeholder colour made readable on its base (see ConsoleStyle).
QPalette withReadablePlaceholder(QPalette palette);

} // namespace vigilex::kit
