#pragma once

#include "widget/CurrentTaskProvider.h"
#include "widgetkit/WidgetKit.h"

// The current-task widget as the host sees it: a static configuration of the provider and the view,
// with no options for the user.
class VorlaneCurrentTaskWidget : public WidgetKit::Widget
{
public:
    explicit VorlaneCurrentTaskWidget(CurrentTaskProvider provider = CurrentTaskProvider());

    // The same text the app names when it asks for a reload.
    QString kind() const override;
    QString displayName() const override;
    QString description() const override;
    QList<WidgetKit::WidgetFamily> supportedFamilies() const override;

    WidgetKit::EntryPointer placeholder(const WidgetKit::TimelineProviderContext &context) const override;
    void getSnapshot(const WidgetKit::TimelineProviderContext &context,
                     const std::function<void(WidgetKit::EntryPointer)> &completion) const override;
    void getTimeline(const WidgetKit::TimelineProviderContext &context,
                     const std::function<void(WidgetKit::Timeline)> &completion) const override;
    QWidget *makeView(const WidgetKit::EntryPointer &entry, WidgetKit::WidgetFamily family,
                      QWidget *parent) const override;

private:
    CurrentTaskProvider m_provider;
};
