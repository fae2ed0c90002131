/*
 * Each call returns one fresh current-task widget with a default provider.
 */
#include "widget/VorlaneWidgetBundle.h"

#include "widget/VorlaneCurrentTaskWidget.h"

std::vector<std::shared_ptr<const WidgetKit::Widget>> VorlaneWidgetBundle::widgets() const
{
    return {std::make_shared<const VorlaneCurrentTaskWidget>()};
}
