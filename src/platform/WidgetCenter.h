#pragma once

#include <QString>
#include <memory>

// Asks the widget host to reload widget timelines. The requests are signals on the session bus;
// with no bus or no host listening they simply go nowhere.
class WidgetCenter
{
public:
    virtual ~WidgetCenter() = default;

    static WidgetCenter &shared();
    static void setShared(std::shared_ptr<WidgetCenter> center);

    virtual void reloadTimelines(const QString &kind) = 0;
    virtual void reloadAllTimelines() = 0;
    // Returns once every request made so far has left this process. A process about to end calls
    // it, or the requests would go down with it.
    virtual void flush() {}

    // Where the host listens.
    static inline const QString objectPath = QStringLiteral("/org/vorlane/WidgetCenter");
    static inline const QString interfaceName = QStringLiteral("org.vorlane.WidgetCenter");
};

class DBusWidgetCenter : public WidgetCenter
{
public:
    void reloadTimelines(const QString &kind) override;
    void reloadAllTimelines() override;
    void flush() override;

private:
    bool m_unflushed = false;
};
