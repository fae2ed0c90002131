/*
 * Builds the view for one entry. A header row has the upper-cased mode on the left and the update
 * time on the right; the title and subtitle follow, and a due line is added only when the snapshot
 * has a due time. Every text is a FittedTextLabel, and only the title may shrink, down to 80
 * percent. The rows sit between two equal stretches, so the block stays centred vertically.
 */
#include "widget/CurrentTaskWidgetView.h"

#include "widget/FittedTextLabel.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {
constexpr int kRowSpacing = 8;
constexpr int kContentMargin = 16;
constexpr int kTitleLines = 3;
constexpr int kSubtitleLines = 3;
constexpr qreal kTitleMinimumScale = 0.8;
}

QString CurrentTaskWidgetView::timeOfDay(const QDateTime &date)
{
    // The locale's short time format, less any seconds it has (the C locale's does).
    const QLocale locale;
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The pattern removes each run of seconds letters together with any preceding characters that
    // are not hour, minute or AM/PM letters or quotes. So "HH:mm:ss" becomes "HH:mm", and the
    // separator before the seconds goes too.
    format.remove(QRegularExpression(QStringLiteral("[^hHmaApP']*s+")));
    return locale.toString(date.toLocalTime().time(), format);
}

CurrentTaskWidgetView::CurrentTaskWidgetView(const CurrentTaskEntry &entry, const WidgetTheme &theme, QWidget *parent)
    : QWidget(parent)
    , m_entry(entry)
{
    const CurrentTaskSnapshot &snapshot = m_entry.snapshot;
    // The background is the theme's Window colour, and auto-fill makes the widget paint it.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, theme.background());
    setPalette(background);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    QFont modeFont = theme.caption2();
    modeFont.setWeight(QFont::Bold);
    // QString::toUpper applies the full, locale-independent mapping ("ß" becomes "SS").
    m_mode = new FittedTextLabel(snapshot.mode.toUpper(), modeFont, theme.orange(), 1, 1.0, header);
    m_mode->setObjectName(QStringLiteral("mode"));
    m_updatedAt = new FittedTextLabel(timeOfDay(snapshot.updatedAt), theme.caption2(), theme.secondary(), 1, 1.0, header);
    m_updatedAt->setObjectName(QStringLiteral("updatedAt"));
    // Fixed, so the update time keeps its full width and the stretch gives the mode the rest of
    // the header.
    m_updatedAt->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addWidget(m_mode, 0, Qt::AlignVCenter);
    headerLayout->addStretch(1);
    headerLayout->addWidget(m_updatedAt, 0, Qt::AlignVCenter);

    m_title = new FittedTextLabel(snapshot.title, theme.headline(), theme.primary(), kTitleLines, kTitleMinimumScale, this);
    m_title->setObjectName(QStringLiteral("title"));
    m_subtitle = new FittedTextLabel(snapshot.subtitle, theme.caption(), theme.secondary(), kSubtitleLines, 1.0, this);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_rows = {header, m_title, m_subtitle};
    if (snapshot.dueAt) {
        // A limit of 0 lines lets the due line wrap without a limit.
        m_due = new FittedTextLabel(tr("Check at %1").arg(timeOfDay(*snapshot.dueAt)), theme.caption2(),
                                    theme.secondary(), 0, 1.0, this);
        m_due->setObjectName(QStringLiteral("dueLine"));
        m_rows.append(m_due);
    }

    // The rows form one block, as wide as the widget and centred in its height.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kContentMargin, kContentMargin, kContentMargin, kContentMargin);
    layout->setSpacing(kRowSpacing);
    layout->addStretch(1);
    for (QWidget *row : m_rows)
        layout->addWidget(row);
    layout->addStretch(1);
}
