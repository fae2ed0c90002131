#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QtPlugin>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

// What a widget plug-in offers the widget host, and all the host knows of a widget. Header-only so
// that the plug-in and the host share it without either linking the other.
namespace WidgetKit {

// The sizes a widget can be shown at, named as on the phone.
enum class WidgetFamily { systemSmall, systemMedium };

// "small" / "medium": the names the host's command line and listings use.
inline QString familyName(WidgetFamily family)
{
    return family == WidgetFamily::systemSmall ? QStringLiteral("small") : QStringLiteral("medium");
}

inline std::optional<WidgetFamily> familyNamed(const QString &name)
{
    if (name == QLatin1String("small"))
        return WidgetFamily::systemSmall;
    if (name == QLatin1String("medium"))
        return WidgetFamily::systemMedium;
    return std::nullopt;
}

// The size of a family in logical pixels, in proportion to the phone's widgets.
inline QSize displaySize(WidgetFamily family)
{
    return family == WidgetFamily::systemSmall ? QSize(170, 170) : QSize(364, 170);
}

// What the host tells the provider about the place the content goes.
struct TimelineProviderContext {
    WidgetFamily family = WidgetFamily::systemSmall;
    QSize displaySize = WidgetKit::displaySize(WidgetFamily::systemSmall);
    bool isPreview = false;
};

// One piece of content and the moment from which the host shows it. Each widget derives its own
// entry type; the host only reads the date and hands the entry back to the widget's view.
class TimelineEntry
{
public:
    virtual ~TimelineEntry() = default;
    virtual QDateTime entryDate() const = 0;
};
using EntryPointer = std::shared_ptr<const TimelineEntry>;

// When the host asks the provider for a new timeline on its own.
struct TimelineReloadPolicy {
    enum class Kind { atEnd, after, never };
    Kind kind = Kind::atEnd;
    QDateTime date; // only for `after`

    static TimelineReloadPolicy atEnd() { return {Kind::atEnd, {}}; }
    static TimelineReloadPolicy after(const QDateTime &date) { return {Kind::after, date}; }
    static TimelineReloadPolicy never() { return {Kind::never, {}}; }
};

struct Timeline {
    std::vector<EntryPointer> entries; // in date order
    TimelineReloadPolicy policy;
};

// One kind of widget: its description for the gallery, its provider and its view. Calls may come
// from any thread; each completion is called once, before the call returns.
class Widget
{
public:
    virtual ~Widget() = default;

    virtual QString kind() const = 0;
    virtual QString displayName() const = 0;
    virtual QString description() const = 0;
    virtual QList<WidgetFamily> supportedFamilies() const = 0;

    virtual EntryPointer placeholder(const TimelineProviderContext &context) const = 0;
    virtual void getSnapshot(const TimelineProviderContext &context,
                             const std::function<void(EntryPointer)> &completion) const = 0;
    virtual void getTimeline(const TimelineProviderContext &context,
                             const std::function<void(Timeline)> &completion) const = 0;

    // The view of one entry of this widget at one size, owned by `parent`. Main thread only.
    virtual QWidget *makeView(const EntryPointer &entry, WidgetFamily family, QWidget *parent) const = 0;
};

// The root object of a widget plug-in.
class WidgetBundle
{
public:
    virtual ~WidgetBundle() = default;
    virtual std::vector<std::shared_ptr<const Widget>> widgets() const = 0;
};

} // namespace WidgetKit

#define VorlaneWidgetBundle_iid "org.vorlane.WidgetKit.WidgetBundle/1"
Q_DECLARE_INTERFACE(WidgetKit::WidgetBundle, VorlaneWidgetBundle_iid)
