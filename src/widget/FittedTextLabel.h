#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

// A text of at most `maxLines` lines (0: no limit) that first shrinks, down to
// `minimumScaleFactor` of its font size, and only then is cut short with an ellipsis.
class FittedTextLabel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text CONSTANT)

public:
    struct Fit {
        int pixelSize = 0;
        QStringList lines;
        bool truncated = false;
    };

    FittedTextLabel(QString text, QFont font, QColor color, int maxLines, qreal minimumScaleFactor = 1.0,
                    QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QFont font() const { return m_font; }
    QColor color() const { return m_color; }

    // How the text is set at a given width; `shownFit()` at the current width.
    Fit fit(int width) const;
    Fit shownFit() const { return fit(width()); }
    qreal shownScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont fontAt(int pixelSize) const;
    struct Wrapped {
        QList<int> starts;
        bool overflows = false;
    };
    Wrapped wrap(const QFont &font, int width) const;
    QStringList linesOf(const QList<int> &starts) const;

    QString m_text;
    QString m_paragraphs; // line breaks as the layout expects them
    QFont m_font;
    QColor m_color;
    int m_maxLines;
    int m_minimumPixelSize = 1;
};
