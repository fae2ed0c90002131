/*
 * Exports Activate on the session bus and claims the app's service name. The destructor releases
 * both only if the name was claimed. Activate shows the window, raises it and gives it focus.
 */
#include "screen/WindowActivation.h"

#include "platform/AlarmServiceLink.h"

#include <QDBusConnection>
#include <QWidget>

WindowActivation::WindowActivation(QWidget &window)
    : m_window(window)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus nothing is registered and m_registered stays false.
    if (!bus.isConnected())
        return;
    // A second window leaves the name with the first; raising that one is just as good.
    if (bus.registerObject(AlarmServiceLink::appObjectPath, this, QDBusConnection::ExportScriptableSlots))
        m_registered = bus.registerService(AlarmServiceLink::appServiceName());
}

WindowActivation::~WindowActivation()
{
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(AlarmServiceLink::appServiceName());
    bus.unregisterObject(AlarmServiceLink::appObjectPath);
}

void WindowActivation::Activate()
{
    // Shown first, so that a hidden window is mapped before it is raised and activated.
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}
