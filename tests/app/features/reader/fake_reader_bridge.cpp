/*
 * Plays the web page behind the reader in tests. Calls from the reader are recorded, and page
 * events go the other way through the hooks until the bridge is disposed. Script calls can be held
 * at a gate; a shared flag tells them on waking whether the bridge has gone. The factory builds
 * bridges as a coroutine and tracks the living ones in a shared state that its callbacks hold only
 * weakly.
 */
#include "tests/app/features/reader/fake_reader_bridge.h"

#include <QCoro/QCoroSignal>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <stdexcept>

FakeReaderBridge::FakeReaderBridge(ReaderBridgeHooks hooks)
    : hooks_(std::move(hooks))
{}

// Runs after dispose() as well: by then the view pointer is null and the gate is gone, so the
// second round changes nothing.
FakeReaderBridge::~FakeReaderBridge()
{
    takeViewBack();
    if (onDestroyed_)
        onDestroyed_();
}

void FakeReaderBridge::takeViewBack()
{
    // The view is the bridge's, wherever the reader placed it; calls still held end cancelled.
    *gone_ = true;
    // The pointer is a QPointer, so it is null if a parent widget has already deleted the view.
    delete view_.data();
    releaseScripts();
}

QStringList FakeReaderBridge::scriptsStartingWith(const QString& prefix) const
{
    QStringList found;
    for (const QString& script : scripts_) {
        if (script.startsWith(prefix))
            found.append(script);
    }
    return found;
}

void FakeReaderBridge::post(const QString& text)
{
    // Silent after dispose() and when the reader set no such hook.
    if (live() && hooks_.message)
        hooks_.message(text);
}

void FakeReaderBridge::post(const nlohmann::json& message)
{
    post(QString::fromStdString(message.dump()));
}

void FakeReaderBridge::finishPage()
{
    if (live() && hooks_.pageFinished)
        hooks_.pageFinished();
}

void FakeReaderBridge::failLoad(const QString& error)
{
    if (live() && hooks_.error)
        hooks_.error(error);
}

void FakeReaderBridge::console(const QString& level, const QString& message)
{
    if (live() && hooks_.console)
        hooks_.console(level, message);
}

void FakeReaderBridge::holdScripts()
{
    // A second call keeps the present gate, so the calls already waiting there are still released.
    if (!gate_)
        gate_ = std::make_unique<FakeScriptGate>();
}

void FakeReaderBridge::releaseScripts()
{
    if (!gate_)
        return;
    // Taken out of `gate_` before the signal, so later script calls pass straight through.
    FakeScriptGate* gate = gate_.release();
    Q_EMIT gate->released();
    // The held calls resume from the event loop through the gate (QCoro queues a signal's
    // resumption on its sender), so the gate goes after them.
    gate->deleteLater();
}

QCoro::Task<> FakeReaderBridge::loadLocalFile(const QString& folder, const QString& file)
{
    // Only records the request; the test reports the page as finished itself.
    folder_ = folder;
    file_ = file;
    co_return;
}

QWidget* FakeReaderBridge::buildView()
{
    if (!view_) {
        view_ = new QWidget();
        view_->setObjectName(QStringLiteral("fakeReaderPage"));
    }
    return view_;
}

QCoro::Task<> FakeReaderBridge::runJavaScript(const QString& script)
{
    // A copy: the caller's text may be gone when a held call resumes.
    const QString recorded = script;
    // A call on a disposed bridge throws before it is recorded.
    if (*gone_)
        throw ReaderScriptCancelled();
    scripts_.append(recorded);
    // Held in the call's own frame, because the bridge may be destroyed while the call waits. For
    // the same reason `fails` is worked out before the wait, and no member is touched after it.
    const std::shared_ptr<bool> gone = gone_;
    const bool fails = std::any_of(failing_.cbegin(), failing_.cend(), [&recorded](const QString& fragment) {
        return recorded.contains(fragment);
    });
    if (gate_) {
        // The gate may go with the bridge; only a signal of a live gate resumes this call.
        QPointer<FakeScriptGate> gate = gate_.get();
        co_await qCoro(gate.data(), &FakeScriptGate::released);
        if (*gone)
            throw ReaderScriptCancelled();
    }
    if (fails)
        throw std::runtime_error("page script error: " + recorded.toStdString());
}

QCoro::Task<> FakeReaderBridge::setBackgroundColor(const QColor& color)
{
    backgrounds_.append(color);
    co_return;
}

QCoro::Task<> FakeReaderBridge::dispose()
{
    // Set first, so the hooks are already silent while the view is taken down.
    disposed_ = true;
    takeViewBack();
    co_return;
}

FakeReaderBridgeFactory::FakeReaderBridgeFactory()
    : state_(std::make_shared<State>())
{}

FakeReaderBridgeFactory::~FakeReaderBridgeFactory() = default;

ReaderWebViewBridgeFactory FakeReaderBridgeFactory::factory()
{
    // The returned function may outlive this factory; it then still makes bridges, but none are
    // tracked.
    std::weak_ptr<State> weak = state_;
    return [weak](ReaderBridgeHooks hooks, QString folder, QString pageFile) {
        return make(weak, std::move(hooks), std::move(folder), std::move(pageFile));
    };
}

QCoro::Task<std::unique_ptr<ReaderWebViewBridge>> FakeReaderBridgeFactory::make(std::weak_ptr<State> weak,
                                                                                ReaderBridgeHooks hooks,
                                                                                QString folder,
                                                                                QString pageFile)
{
    // The hooks are copied, not moved, since the state keeps them as well.
    auto bridge = std::make_unique<FakeReaderBridge>(hooks);
    QCoro::Task<> loading = bridge->loadLocalFile(folder, pageFile);
    co_await std::move(loading);
    if (const std::shared_ptr<State> state = weak.lock()) {
        FakeReaderBridge* raw = bridge.get();
        state->live.push_back(raw);
        ++state->created;
        state->lastHooks = hooks;
        // Takes the bridge off the list when it is destroyed, so `live` holds no dangling
        // pointers.
        bridge->setOnDestroyed([weak, raw] {
            if (const std::shared_ptr<State> now = weak.lock())
                std::erase(now->live, raw);
        });
        // Read once per bridge at its creation; a later change affects only bridges made after it.
        if (state->finishOnCreate) {
            // Through the factory's list: a bridge gone by then is not touched.
            QTimer::singleShot(0, [weak, raw] {
                const std::shared_ptr<State> now = weak.lock();
                if (now && std::find(now->live.begin(), now->live.end(), raw) != now->live.end())
                    raw->finishPage();
            });
        }
    }
    std::unique_ptr<ReaderWebViewBridge> made = std::move(bridge);
    co_return made;
}

// Gives the newest bridge still alive: with A and B made and B destroyed, it is A. A disposed
// bridge counts until it is destroyed.
FakeReaderBridge* FakeReaderBridgeFactory::latest() const
{
    return state_->live.empty() ? nullptr : state_->live.back();
}
