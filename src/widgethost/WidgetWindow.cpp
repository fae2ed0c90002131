/*
 * A frameless window of the family's fixed size that holds one view built by the widget for the
 * current entry. showEntry() swaps that view, shownTexts() reads back the visible texts for
 * printing and checks, and dragging the content moves the window.
 */
#include "widgethost/WidgetWindow.h"

#include <QAction>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

WidgetWindow::WidgetWindow(std::shared_ptr<const WidgetKit::Widget> widget, WidgetKit::WidgetFamily family,
                           QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_widget(std::move(widget))
    , m_family(family)
{
    setWindowTitle(m_widget->displayName());
    setFixedSize(WidgetKit::displaySize(family));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // With no frame, the window's own menu is the way to close it.
    auto *close = new QAction(tr("Close"), this);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void WidgetWindow::showEntry(const WidgetKit::EntryPointer &entry)
{
    // A null entry, or a widget that builds no view, leaves the previous view on show.
    QWidget *view = entry ? m_widget->makeView(entry, m_family, this) : nullptr;
    if (!view)
        return;
    // deleteLater defers the deletion until control returns to the event loop, so m_view is still
    // a live widget for removeWidget below.
    if (m_view)
        m_view->deleteLater();
    layout()->addWidget(view);
    if (m_view)
        layout()->removeWidget(m_view);
    m_view = view;
    m_view->show();
}

QStringList WidgetWindow::shownTexts() const
{
    QStringList texts;
    if (!m_view)
        return texts;
    // Only children that are visible within the view and carry a `text` property are counted; the
    // others are skipped.
    for (const QWidget *child : m_view->findChildren<QWidget *>()) {
        const QVariant text = child->property("text");
        if (child->isVisibleTo(m_view) && text.isValid())
            texts.append(text.toString());
    }
    return texts;
}

void WidgetWindow::mousePressEvent(QMouseEvent *event)
{
    // A frameless window is moved by dragging its content.
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    // The base handler still runs after the move starts, so the event keeps its default handling.
    QWidget::mousePressEvent(event);
}
