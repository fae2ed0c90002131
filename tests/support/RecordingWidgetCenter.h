#pragma once

#include "platform/WidgetCenter.h"

#include <QStringList>

// Records reload requests in order: "kind:<kind>" or "all".
class RecordingWidgetCenter : public WidgetCenter
{
public:
    void reloadTimelines(const QString &kind) override { calls.append(QStringLiteral("kind:") + kind); }
    void reloadAllTimelines() override { calls.append(QStringLiteral("all")); }
    QStringList calls;
};
