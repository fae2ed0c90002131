/*
 * Derives fonts and colours from one palette and font. Each text style is the given face at a
 * fixed pixel size and weight. The colours all follow the palette's active Window and WindowText
 * roles.
 */
#include "widget/WidgetTheme.h"

#include <QApplication>

WidgetTheme::WidgetTheme(const QPalette &palette, const QFont &desktopFont)
    : m_palette(palette)
    , m_font(desktopFont)
{
}

WidgetTheme WidgetTheme::desktop()
{
    return WidgetTheme(QApplication::palette(), QApplication::font());
}

QFont WidgetTheme::sized(int pixelSize, QFont::Weight weight) const
{
    QFont font = m_font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont WidgetTheme::headline() const { return sized(17, QFont::DemiBold); }
QFont WidgetTheme::caption() const { return sized(12, QFont::Normal); }
QFont WidgetTheme::caption2() const { return sized(11, QFont::Normal); }

QColor WidgetTheme::background() const { return m_palette.color(QPalette::Active, QPalette::Window); }
QColor WidgetTheme::primary() const { return m_palette.color(QPalette::Active, QPalette::WindowText); }

QColor WidgetTheme::secondary() const
{
    QColor color = primary();
    // The text colour at 60 percent opacity, so it dims the same way on light and dark
    // backgrounds.
    color.setAlphaF(0.6f);
    return color;
}

// A lightness below 128, on the 0 to 255 scale, counts as dark.
bool WidgetTheme::isDark() const { return background().lightness() < 128; }

QColor WidgetTheme::orange() const
{
    // The phone's system orange, in its light and dark variants, so it reads on either background.
    return isDark() ? QColor(255, 159, 10) : QColor(255, 149, 0);
}
