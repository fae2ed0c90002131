/*
 * Turns the bus signals ReloadTimelines and ReloadAllTimelines, from any sender, into Qt signals
 * that are re-emitted unchanged.
 */
#include "widgethost/ReloadRequests.h"

#include "platform/WidgetCenter.h"

ReloadRequests::ReloadRequests(QDBusConnection bus, QObject *parent)
    : QObject(parent)
{
    // Without a connection nothing is subscribed, and isListening() stays false.
    if (!bus.isConnected())
        return;
    // connect() adds the match rule before it returns, so no request sent after this is missed.
    const bool kind = bus.connect(QString(), WidgetCenter::objectPath, WidgetCenter::interfaceName,
                                  QStringLiteral("ReloadTimelines"), this, SLOT(onReloadTimelines(QString)));
    const bool all = bus.connect(QString(), WidgetCenter::objectPath, WidgetCenter::interfaceName,
                                 QStringLiteral("ReloadAllTimelines"), this, SLOT(onReloadAllTimelines()));
    // Listening needs both subscriptions. If either fails, isListening() is false, even though the
    // other may still deliver.
    m_listening = kind && all;
}

void ReloadRequests::onReloadTimelines(const QString &kind) { Q_EMIT reloadRequested(kind); }

void ReloadRequests::onReloadAllTimelines() { Q_EMIT reloadAllRequested(); }
