#include "widget/FittedTextLabel.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

FittedTextLabel::FittedTextLabel(QString text, QFont font, QColor color, int maxLines, qreal minimumScaleFactor,
                                 QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_paragraphs(QString(m_text).replace(QLatin1Char('\n'), QChar::LineSeparator))
    , m_font(std::move(font))
    , m_color(std::move(color))
    , m_maxLines(maxLines)
{
    // Shrinking works in whole pixels; a font given in points gets the pixel size it has here.
    if (m_font.pixelSize() <= 0)
        m_font.setPixelSize(QFontInfo(m_font).pixelSize());
    m_minimumPixelSize = qMax(1, int(std::ceil(m_font.pixelSize() * minimumScaleFactor - 1e-9)));
    // Not Fixed vertically: a fixed height would be the height of the unwrapped text.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QFont FittedTextLabel::fontAt(int pixelSize) const
{
    QFont font = m_font;
    font.setPixelSize(pixelSize);
    return font;
}

// Where each line starts at `width`, stopping once the text needs more lines than allowed.
FittedTextLabel::Wrapped FittedTextLabel::wrap(const QFont &font, int width) const
{
    QTextLayout layout(m_paragraphs, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    Wrapped wrapped;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(1, width));
        if (m_maxLines > 0 && wrapped.starts.size() == m_maxLines) {
            wrapped.overflows = true;
            break;
        }
        wrapped.starts.append(line.textStart());
    }
    layout.endLayout();
    return wrapped;
}

QStringList FittedTextLabel::linesOf(const QList<int> &starts) const
{
    QStringList lines;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const int end = i + 1 < starts.size() ? starts[i + 1] : int(m_paragraphs.size());
        lines.append(m_paragraphs.mid(starts[i], end - starts[i]).trimmed());
    }
    return lines;
}

FittedTextLabel::Fit FittedTextLabel::fit(int width) const
{
    for (int size = m_font.pixelSize(); size >= m_minimumPixelSize; --size) {
        const Wrapped wrapped = wrap(fontAt(size), width);
        if (!wrapped.overflows)
            return {size, linesOf(wrapped.starts), false};
    }
    // Even the smallest size needs more lines: keep the allowed lines and let the last one end in
    // an ellipsis over everything that did not fit.
    const QFont font = fontAt(m_minimumPixelSize);
    const Wrapped wrapped = wrap(font, width);
    QStringList lines = linesOf(wrapped.starts);
    QString rest = m_paragraphs.mid(wrapped.starts.last()).trimmed();
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    lines.last() = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
    return {m_minimumPixelSize, lines, true};
}

qreal FittedTextLabel::shownScale() const
{
    return qreal(shownFit().pixelSize) / m_font.pixelSize();
}

int FittedTextLabel::heightForWidth(int width) const
{
    const Fit result = fit(width);
    const QFontMetricsF metrics(fontAt(result.pixelSize));
    return int(std::ceil(qMax<qsizetype>(1, result.lines.size()) * metrics.lineSpacing()));
}

QSize FittedTextLabel::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    int widest = 0;
    for (const QString &line : m_text.split(QLatin1Char('\n')))
        widest = qMax(widest, int(std::ceil(metrics.horizontalAdvance(line))));
    return {widest, heightForWidth(widest)};
}

QSize FittedTextLabel::minimumSizeHint() const
{
    // Any width will do: the text wraps, shrinks or is cut to fit it.
    return {0, int(std::ceil(QFontMetricsF(fontAt(m_minimumPixelSize)).lineSpacing()))};
}

void FittedTextLabel::paintEvent(QPaintEvent *)
{
    const Fit result = shownFit();
    const QFont font = fontAt(result.pixelSize);
    const QFontMetricsF metrics(font);
    QPainter painter(this);
    painter.setFont(font);
    painter.setPen(m_color);
    qreal y = metrics.ascent();
    for (const QString &line : result.lines) {
        painter.drawText(QPointF(0, y), line);
        y += metrics.lineSpacing();
    }
}
