#include "native_plugin_registry.h"

void NativePluginRegistry::add(std::unique_ptr<lumora::NativeChannel> channel)
{
    const QString name = channel->name();
    channels_.insert(name, std::shared_ptr<lumora::NativeChannel>(std::move(channel)));
}

lumora::NativeChannel* NativePluginRegistry::find(const QString& name) const
{
    const auto it = channels_.constFind(name);
    return it == channels_.cend() ? nullptr : it.value().get();
}

void registerNativePlugins(NativePluginRegistry& registry)
{
    // No Linux plug-in exists yet; the registry is still handed over so the app library asks it
    // rather than assuming what the platform has.
    Q_UNUSED(registry);
}
