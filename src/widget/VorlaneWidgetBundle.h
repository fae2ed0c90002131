#pragma once

#include "widgetkit/WidgetKit.h"

#include <QObject>

// The plug-in's entry point: declares its one widget, the current task.
class VorlaneWidgetBundle : public QObject, public WidgetKit::WidgetBundle
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VorlaneWidgetBundle_iid)
    Q_INTERFACES(WidgetKit::WidgetBundle)

public:
    std::vector<std::shared_ptr<const WidgetKit::Widget>> widgets() const override;
};
