#pragma once

#include "widgetkit/WidgetKit.h"

#include <QStringList>
#include <memory>
#include <vector>

class QPluginLoader;

// The widgets of every plug-in found in the search directories, first directory first. A kind
// found again further down the list is left out, so a directory earlier in the list overrides.
class WidgetPlugins
{
public:
    WidgetPlugins();
    ~WidgetPlugins();

    // Loads every widget bundle in `directories`; problems with files that are plug-ins of ours
    // but cannot be used are collected for the user.
    void load(const QStringList &directories);

    const std::vector<std::shared_ptr<const WidgetKit::Widget>> &widgets() const { return m_widgets; }
    std::shared_ptr<const WidgetKit::Widget> find(const QString &kind) const;
    QStringList problems() const { return m_problems; }

private:
    void loadFile(const QString &path);

    // Plug-ins are never unloaded: their widgets live as long as the host.
    std::vector<std::unique_ptr<QPluginLoader>> m_loaders;
    std::vector<std::shared_ptr<const WidgetKit::Widget>> m_widgets;
    QStringList m_problems;
};
