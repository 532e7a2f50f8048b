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

// Receives the links of the app's own scheme ("lumora://…") that reach the running program after
// its start, on the UI thread. The app owns the listener and unregisters it before it goes away.
class IncomingLinkListener {
public:
    virtual void onIncomingLink(const QString& link) = 0;
    // Something arrived that is no link of the scheme; `reason` says what, never the text itself.
    virtual void onIncomingLinkError(const QString& reason) = 0;

protected:
    ~IncomingLinkListener() = default;
};

// The links of the app's own scheme: the one the program was started with, and later ones that a
// second start hands over. Every link has been checked to parse as a "lumora" URL.
class IncomingLinkSource {
public:
    virtual ~IncomingLinkSource() = default;
    // Empty when the program was started without a link.
    virtual QString launchLink() const = 0;
    // At most one listener; nullptr unregisters. Links that arrived while none was registered are
    // handed to the next listener, later on the event loop, in arrival order.
    virtual void setListener(IncomingLinkListener* listener) = 0;
};

// Everything a HostContext points to outlives the app's use of it: the host keeps it until the app's
// shutdown point has returned.
struct HostContext {
    // Raised when the contract changes, so an older app library can refuse a newer host.
    int apiVersion = 3;
    QMainWindow* mainWindow = nullptr;
    const NativeChannelRegistry* channels = nullptr;
    // May be null: then no link ever arrives.
    IncomingLinkSource* incomingLinks = nullptr;
};

inline constexpr int kHostApiVersion = 3;
inline constexpr char kAppEntryPointSymbol[] = "lumoraAppMain";
inline constexpr char kAppShutdownSymbol[] = "lumoraAppShutdown";

// The app library's entry point. Returns 0 when the app took over the window.
using AppEntryPoint = int (*)(const HostContext* context);

// The app library's ordered shutdown, called once after the host's event loop has ended and before
// the host destroys the window or anything else of the HostContext. It takes down what the app
// built (open readers save their place) and finishes every write already accepted; it may run the
// event loop meanwhile.
using AppShutdownPoint = void (*)();

} // namespace lumora
