#pragma once

#include <QDBusConnection>
#include <QObject>

// The app's requests to reload widget timelines, heard on the session bus. They only make the
// host read the shared store again, so any sender is taken at its word.
class ReloadRequests : public QObject
{
    Q_OBJECT

public:
    explicit ReloadRequests(QDBusConnection bus, QObject *parent = nullptr);

    // False when there is no bus to listen on; the host then keeps only its own schedule.
    bool isListening() const { return m_listening; }

Q_SIGNALS:
    void reloadRequested(const QString &kind);
    void reloadAllRequested();

private Q_SLOTS:
    void onReloadTimelines(const QString &kind);
    void onReloadAllTimelines();

private:
    bool m_listening = false;
};
