#pragma once

#include <QHash>
#include <lumora/host_api.h>
#include <memory>

// The host's registry of native plug-ins. On Linux the toolkit itself covers windows, files,
// preferences, the clipboard and the web view, and the app's own channels "content/incoming"
// and "content/backup_dir" have no native side, so nothing is registered under those names.
class NativePluginRegistry final : public lumora::NativeChannelRegistry {
public:
    void add(std::unique_ptr<lumora::NativeChannel> channel);
    lumora::NativeChannel* find(const QString& name) const override;

private:
    QHash<QString, std::shared_ptr<lumora::NativeChannel>> channels_;
};

// Registers every native plug-in this host provides.
void registerNativePlugins(NativePluginRegistry& registry);
