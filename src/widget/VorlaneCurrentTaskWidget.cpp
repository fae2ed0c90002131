/*
 * Adapts CurrentTaskProvider and CurrentTaskWidgetView to the host's Widget interface. Entries are
 * wrapped in shared pointers to const CurrentTaskEntry on the way out and cast back when a view is
 * requested. The timeline is passed through unchanged, because the provider already builds it with
 * those pointers.
 */
#include "widget/VorlaneCurrentTaskWidget.h"

#include "shared/SharedTaskStore.h"
#include "widget/CurrentTaskWidgetView.h"

VorlaneCurrentTaskWidget::VorlaneCurrentTaskWidget(CurrentTaskProvider provider)
    : m_provider(std::move(provider))
{
}

// Returns the same constant that SharedTaskStore::announce() passes to reloadTimelines.
QString VorlaneCurrentTaskWidget::kind() const { return SharedTaskStore::widgetKind; }

QString VorlaneCurrentTaskWidget::displayName() const { return QStringLiteral("Vorlane Current Task"); }

QString VorlaneCurrentTaskWidget::description() const
{
    return QStringLiteral("Shows what Vorlane expects you to be doing right now.");
}

QList<WidgetKit::WidgetFamily> VorlaneCurrentTaskWidget::supportedFamilies() const
{
    return {WidgetKit::WidgetFamily::systemSmall, WidgetKit::WidgetFamily::systemMedium};
}

WidgetKit::EntryPointer VorlaneCurrentTaskWidget::placeholder(const WidgetKit::TimelineProviderContext &context) const
{
    return std::make_shared<const CurrentTaskEntry>(m_provider.placeholder(context));
}

void VorlaneCurrentTaskWidget::getSnapshot(const WidgetKit::TimelineProviderContext &context,
                                           const std::function<void(WidgetKit::EntryPointer)> &completion) const
{
    // completion is captured by reference, which holds because the provider calls it before
    // getSnapshot returns.
    m_provider.getSnapshot(context, [&completion](CurrentTaskEntry entry) {
        completion(std::make_shared<const CurrentTaskEntry>(std::move(entry)));
    });
}

void VorlaneCurrentTaskWidget::getTimeline(const WidgetKit::TimelineProviderContext &context,
                                           const std::function<void(WidgetKit::Timeline)> &completion) const
{
    m_provider.getTimeline(context, completion);
}

QWidget *VorlaneCurrentTaskWidget::makeView(const WidgetKit::EntryPointer &entry, WidgetKit::WidgetFamily,
                                            QWidget *parent) const
{
    // Both sizes use the same view. Entries handed back by the host are the ones made here.
    const auto *ours = dynamic_cast<const CurrentTaskEntry *>(entry.get());
    // Any other entry type gives no view rather than a bad cast.
    if (!ours)
        return nullptr;
    return new CurrentTaskWidgetView(*ours, WidgetTheme::desktop(), parent);
}
