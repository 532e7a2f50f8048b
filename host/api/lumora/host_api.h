#pragma once

// The contract between the `lumora` host program and the app library it loads. The host owns
// everything named here; the app library only uses it, and frees nothing the host allocated.

#include <QString>
#include <QVariant>

class QMainWindow;

namespace lumora {

// One native plug-in reached by name, the way the app library talks to platform services the
// toolkit does not cover.
class NativeChannel {
public:
    virtual ~NativeChannel() = default;
    virtual QString name() const = 0;
    virtual QVariant invoke(const QString& method, const QVariant& arguments) = 0;
};

// Channels the host registered. A channel that is absent answers nullptr, and callers treat that
// as "not on this platform".
class NativeChannelRegistry {
public:
    virtual ~NativeChannelRegistry() = default;
    virtual NativeChannel* find(const QString& name) const = 0;
};

struct HostContext {
    // Raised when a field is added, so an older app library can refuse a newer host.
    int apiVersion = 1;
    QMainWindow* mainWindow = nullptr;
    const NativeChannelRegistry* channels = nullptr;
};

inline constexpr int kHostApiVersion = 1;
inline constexpr char kAppEntryPointSymbol[] = "lumoraAppMain";

// The app library's one exported entry point. Returns 0 when the app took over the window.
using AppEntryPoint = int (*)(const HostContext* context);

} // namespace lumora
