#pragma once

#include "widgetkit/WidgetKit.h"

#include <QWidget>

// A small frameless window at one of the widget's sizes, showing one entry at a time.
class WidgetWindow : public QWidget
{
    Q_OBJECT

public:
    WidgetWindow(std::shared_ptr<const WidgetKit::Widget> widget, WidgetKit::WidgetFamily family,
                 QWidget *parent = nullptr);

    void showEntry(const WidgetKit::EntryPointer &entry);
    QWidget *view() const { return m_view; }
    // The texts the view shows, top to bottom.
    QStringList shownTexts() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::shared_ptr<const WidgetKit::Widget> m_widget;
    WidgetKit::WidgetFamily m_family;
    QWidget *m_view = nullptr;
};
