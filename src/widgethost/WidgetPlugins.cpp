/*
 * Scans directories in the order given for library files. It runs the ones whose metadata names
 * the WidgetBundle interface id, and gathers their widgets, keeping the first widget met for each
 * kind. Loaders are held for the object's lifetime, so the code behind the widgets stays loaded.
 */
#include "widgethost/WidgetPlugins.h"

#include <QDir>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>

WidgetPlugins::WidgetPlugins() = default;
WidgetPlugins::~WidgetPlugins() = default;

void WidgetPlugins::load(const QStringList &directories)
{
    for (const QString &directory : directories) {
        const QDir dir(directory);
        // Entries are sorted by name, so within one directory the alphabetically earlier file wins
        // a duplicated kind.
        for (const QString &name : dir.entryList(QDir::Files | QDir::Readable, QDir::Name)) {
            const QString path = dir.absoluteFilePath(name);
            if (QLibrary::isLibrary(path))
                loadFile(path);
        }
    }
}

void WidgetPlugins::loadFile(const QString &path)
{
    auto loader = std::make_unique<QPluginLoader>(path);
    // The metadata is read without running any of the file's code: skip what is not ours.
    if (loader->metaData().value(QStringLiteral("IID")).toString() != QLatin1String(VorlaneWidgetBundle_iid))
        return;
    // instance() loads the library and creates its root object. A load failure, or a root that is
    // not a WidgetBundle, is recorded with the loader's error text.
    auto *bundle = qobject_cast<WidgetKit::WidgetBundle *>(loader->instance());
    if (!bundle) {
        m_problems.append(path + QStringLiteral(": ") + loader->errorString());
        return;
    }
    for (auto &widget : bundle->widgets()) {
        // Null widgets are skipped. The kind check also applies to two widgets of the same bundle.
        if (widget && !find(widget->kind()))
            m_widgets.push_back(std::move(widget));
    }
    // The loader is kept even when every widget of the bundle was left out.
    m_loaders.push_back(std::move(loader));
}

std::shared_ptr<const WidgetKit::Widget> WidgetPlugins::find(const QString &kind) const
{
    for (const auto &widget : m_widgets) {
        if (widget->kind() == kind)
            return widget;
    }
    return nullptr;
}
