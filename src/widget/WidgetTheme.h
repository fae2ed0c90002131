#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

// The phone's text styles and colours as they look here: sizes follow the phone's points, taken as
// logical pixels so text keeps its proportion to the widget; faces and colours come from the
// desktop's palette and font.
class WidgetTheme
{
public:
    explicit WidgetTheme(const QPalette &palette, const QFont &desktopFont);
    static WidgetTheme desktop(); // the running application's palette and font

    QFont headline() const;
    QFont caption() const;
    QFont caption2() const;

    QColor background() const;
    QColor primary() const;
    QColor secondary() const; // the primary colour, dimmed
    QColor orange() const;

private:
    QFont sized(int pixelSize, QFont::Weight weight) const;
    bool isDark() const;

    QPalette m_palette;
    QFont m_font;
};
