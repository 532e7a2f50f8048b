#include "app/core/platform/reader_webview_adapter.h"

#include "account/src/log/unified_log.h"
#include "app/core/platform/reader_web_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <coroutine>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The answer of one script run; the page going away answers too, so no caller waits forever.
struct ScriptOutcome {
    bool done = false;
    QVariant value;
    std::coroutine_handle<> waiter;

    void complete(QVariant result)
    {
        if (done)
            return;
        done = true;
        value = std::move(result);
        if (const std::coroutine_handle<> handle = std::exchange(waiter, {}))
            // Resumed from the event loop, never from inside the web engine's callback.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
};

struct ScriptAwaiter {
    std::shared_ptr<ScriptOutcome> outcome;

    bool await_ready() const noexcept { return outcome->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { outcome->waiter = handle; }
    QVariant await_resume() const { return outcome->value; }
};

// Every script runs inside one function with its own try/catch, so a throwing script reports
// its error instead of vanishing, and a script that ran reports true.
QString wrapScript(const QString& script)
{
    return u"(function(){try{\n"_s + script +
           u"\n;return true;}catch(e){return {readerScriptError:String((e&&e.stack)||e)};}})()"_s;
}

// Off the record: the reader page keeps no cookies, cache or storage between runs.
QWebEngineProfile* readerProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(QCoreApplication::instance());
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setSpellCheckEnabled(false);
    }
    return profile;
}

void applyReaderSettings(QWebEngineSettings* settings)
{
    using S = QWebEngineSettings;
    settings->setAttribute(S::JavascriptEnabled, true);
    settings->setAttribute(S::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(S::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(S::JavascriptCanOpenWindows, false);
    settings->setAttribute(S::JavascriptCanAccessClipboard, false);
    settings->setAttribute(S::ErrorPageEnabled, false);
    settings->setAttribute(S::PluginsEnabled, false);
    settings->setAttribute(S::PdfViewerEnabled, false);
    settings->setAttribute(S::AutoLoadIconsForPage, false);
    settings->setAttribute(S::TouchIconsEnabled, false);
    settings->setAttribute(S::LocalStorageEnabled, false);
    settings->setAttribute(S::DnsPrefetchEnabled, false);
    settings->setAttribute(S::NavigateOnDropEnabled, false);
    settings->setAttribute(S::FullScreenSupportEnabled, false);
    settings->setAttribute(S::AllowRunningInsecureContent, false);
    settings->setAttribute(S::AllowGeolocationOnInsecureOrigins, false);
    settings->setAttribute(S::ScrollAnimatorEnabled, true);
}

// `path` made absolute and free of "." and ".." without touching the disk.
QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool isInside(const QString& path, const QString& folder)
{
    return path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

class WebViewReaderBridge final : public ReaderWebViewBridge {
public:
    explicit WebViewReaderBridge(ReaderBridgeHooks hooks)
        : state_(std::make_shared<ReaderPageState>())
    {
        state_->hooks = std::move(hooks);

        view_ = new QWebEngineView();
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        view_->setAcceptDrops(false);
        page_ = new ReaderWebPage(readerProfile(), state_, view_);
        applyReaderSettings(page_->settings());
        view_->setPage(page_);

        auto* channel = new QWebChannel(page_);
        channel->registerObject(u"appBridge"_s, new ReaderPageChannel(state_, channel));
        page_->setWebChannel(channel, QWebEngineScript::MainWorld);
        page_->scripts().insert(readerChannelScript());

        QObject::connect(
            page_, &QWebEnginePage::loadingChanged, page_,
            [state = state_](const QWebEngineLoadingInfo& info) { state->onLoadingChanged(info); });
        QObject::connect(page_, &QWebEnginePage::loadFinished, page_,
                         [state = state_](bool ok) { state->onLoadFinished(ok); });
        QObject::connect(page_, &QObject::destroyed, page_, [outcomes = outcomes_] {
            for (const std::weak_ptr<ScriptOutcome>& pending : *outcomes) {
                if (const auto outcome = pending.lock())
                    outcome->complete({});
            }
            outcomes->clear();
        });
    }

    ~WebViewReaderBridge() override
    {
        state_->dispose();
        // Later: the bridge may go away inside one of its own hooks, while the page is busy.
        if (view_ && !view_->parent())
            view_->deleteLater();
    }

    QCoro::Task<> loadLocalFile(const QString& folder, const QString& file) override
    {
        const QString root = cleanAbsolute(folder);
        const QString page = cleanAbsolute(file);
        if (!isInside(page, root))
            throw std::invalid_argument("the page file lies outside the read-access folder");
        if (!page_)
            throw std::runtime_error("the reader page is gone");
        const QString pageFolder = QFileInfo(page).path();
        const QString readerFolder = root + u"/reader"_s;
        page_->setUrlRequestInterceptor(new ReaderRequestGuard({pageFolder, readerFolder}, page_));
        state_->pageUrl = QUrl::fromLocalFile(page);
        page_->load(state_->pageUrl);
        co_return;
    }

    QWidget* buildView() override { return view_; }

    QCoro::Task<> runJavaScript(const QString& script) override
    {
        if (!page_ || state_->disposed)
            throw std::runtime_error("the reader page is gone");
        auto outcome = std::make_shared<ScriptOutcome>();
        outcomes_->push_back(outcome);
        std::erase_if(*outcomes_,
                      [](const std::weak_ptr<ScriptOutcome>& pending) { return pending.expired(); });
        page_->runJavaScript(wrapScript(script), QWebEngineScript::MainWorld,
                             [outcome](const QVariant& result) { outcome->complete(result); });
        const QVariant result = co_await ScriptAwaiter{outcome};
        if (result.typeId() == QMetaType::Bool && result.toBool())
            co_return;
        const QVariantMap failure = result.toMap();
        if (failure.contains(u"readerScriptError"_s))
            throw std::runtime_error(failure.value(u"readerScriptError"_s).toString().toStdString());
        throw std::runtime_error("the script did not run to its end");
    }

    QCoro::Task<> setBackgroundColor(const QColor& color) override
    {
        if (!page_ || state_->disposed)
            co_return;
        const QColor opaque(color.red(), color.green(), color.blue());
        page_->setBackgroundColor(opaque);
        const QString value = opaque.name(QColor::HexRgb).toLower();
        const QString script = u"document.documentElement.style.background='"_s + value +
                               u"';if(document.body){document.body.style.background='"_s + value + u"';}"_s;
        try {
            co_await runJavaScript(script);
        } catch (const std::exception&) {
            // The native background above already shows; the page catches up with its options.
        }
    }

    QCoro::Task<> dispose() override
    {
        state_->dispose();
        co_return;
    }

private:
    std::shared_ptr<ReaderPageState> state_;
    std::shared_ptr<std::vector<std::weak_ptr<ScriptOutcome>>> outcomes_ =
        std::make_shared<std::vector<std::weak_ptr<ScriptOutcome>>>();
    QPointer<QWebEngineView> view_;
    QPointer<ReaderWebPage> page_;
};

bool isScriptName(QStringView name)
{
    bool atStart = true;
    for (const QChar c : name) {
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$';
        const bool digit = c >= u'0' && c <= u'9';
        if (c == u'.') {
            if (atStart)
                return false;
            atStart = true;
        } else if (letter || (digit && !atStart)) {
            atStart = false;
        } else {
            return false;
        }
    }
    return !atStart;
}

// JSON as a script literal: U+2028 and U+2029 escaped (older script grammars end a line there)
// and "</" written "<\/", so the text is safe even inside an HTML script element. Both can only
// occur inside JSON strings, where the escapes mean the same characters.
template <typename JsonType>
QString scriptLiteral(const JsonType& value)
{
    QString literal = QString::fromStdString(value.dump(-1, ' ', false, JsonType::error_handler_t::replace));
    literal.replace(QChar(0x2028), u"\\u2028"_s);
    literal.replace(QChar(0x2029), u"\\u2029"_s);
    literal.replace(u"</"_s, u"<\\/"_s);
    return literal;
}

template <typename JsonType>
QString scriptCall(QStringView function, const JsonType& argumentList)
{
    if (!isScriptName(function))
        throw std::invalid_argument("not a script function name: " + function.toString().toStdString());
    if (!argumentList.is_array())
        throw std::invalid_argument("script arguments must be a JSON list");
    QString arguments;
    for (std::size_t i = 0; i < argumentList.size(); ++i) {
        if (i > 0)
            arguments += u", "_s;
        arguments += scriptLiteral(argumentList[i]);
    }
    return u"window."_s + function + u"("_s + arguments + u");"_s;
}

} // namespace

QCoro::Task<std::unique_ptr<ReaderWebViewBridge>>
createWebViewReaderBridge(ReaderBridgeHooks hooks, QString readAccessFolder, QString pageFile)
{
    std::unique_ptr<ReaderWebViewBridge> bridge = std::make_unique<WebViewReaderBridge>(std::move(hooks));
    co_await bridge->loadLocalFile(readAccessFolder, pageFile);
    co_return bridge;
}

QString readerScriptCall(QStringView function, const nlohmann::json& argumentList)
{
    return scriptCall(function, argumentList);
}

QString readerScriptCall(QStringView function, const nlohmann::ordered_json& argumentList)
{
    return scriptCall(function, argumentList);
}
