#pragma once

#include "widget/CurrentTaskEntry.h"
#include "widget/WidgetTheme.h"

#include <QWidget>

class FittedTextLabel;

// The widget's content for one entry, the same at every size: a header with the mode and the
// update time, the title, the subtitle, and "Check at" with the due time when there is one.
class CurrentTaskWidgetView : public QWidget
{
    Q_OBJECT

public:
    CurrentTaskWidgetView(const CurrentTaskEntry &entry, const WidgetTheme &theme, QWidget *parent = nullptr);

    const CurrentTaskEntry &entry() const { return m_entry; }

    // The rows, top to bottom: header, title, subtitle and, with a due time, the due line.
    QList<QWidget *> rows() const { return m_rows; }
    FittedTextLabel *modeLabel() const { return m_mode; }
    FittedTextLabel *updatedAtLabel() const { return m_updatedAt; }
    FittedTextLabel *titleLabel() const { return m_title; }
    FittedTextLabel *subtitleLabel() const { return m_subtitle; }
    FittedTextLabel *dueLabel() const { return m_due; } // null without a due time

    // Hours and minutes in the user's locale, in local time.
    static QString timeOfDay(const QDateTime &date);

private:
    CurrentTaskEntry m_entry;
    QList<QWidget *> m_rows;
    FittedTextLabel *m_mode = nullptr;
    FittedTextLabel *m_updatedAt = nullptr;
    FittedTextLabel *m_title = nullptr;
    FittedTextLabel *m_subtitle = nullptr;
    FittedTextLabel *m_due = nullptr;
};
