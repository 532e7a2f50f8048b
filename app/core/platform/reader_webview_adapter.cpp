#include "app/core/platform/reader_webview_adapter.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/core/platform/reader_web_page.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWebEngineView>
#include <atomic>
#include <chrono>
#include <coroutine>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The answer of one script run. The bridge going away answers too (cancelled), so no caller
// waits forever.
struct ScriptOutcome {
    bool done = false;
    bool cancelled = false;
    QVariant value;
    std::coroutine_handle<> waiter;

    void complete(QVariant result) { finish(std::move(result), false); }
    void cancel() { finish({}, true); }

private:
    void finish(QVariant result, bool cancel)
    {
        if (done)
            return;
        done = true;
        cancelled = cancel;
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
    void await_resume() const noexcept {}
};

using PendingScripts = std::vector<std::weak_ptr<ScriptOutcome>>;

void cancelAll(PendingScripts& pending)
{
    for (const std::weak_ptr<ScriptOutcome>& weak : std::exchange(pending, {})) {
        if (const auto outcome = weak.lock())
            outcome->cancel();
    }
}

// Every script runs inside one function with its own try/catch, so a throwing script reports its
// error instead of vanishing, and a script that ran reports true. It runs only for the article of
// its own load: in any other document or article (an earlier one, still shown while the view
// takes the next) it does nothing and says so.
QString wrapScript(const QString& script, const QString& loadKey)
{
    return u"(function(){if(!window.appBridge||window.appBridge.loadKey!==\""_s + loadKey +
           u"\")return {readerScriptStale:true};try{\n"_s + script +
           u"\n;return true;}catch(e){return {readerScriptError:String((e&&e.stack)||e)};}})()"_s;
}

// Hands a page that shows an article the next one: the page re-keys its channel, then swaps the
// article in. Answers true, or a text saying why the page could not; a page that failed halfway
// drops the new key, so scripts sent behind this one for the new article end as stale.
QString inPlaceScript(const QString& loadKey, const QString& html, const QUrl& folder)
{
    return u"(function(){if(typeof window.swapArticle!=='function'||typeof window.__lumoraRekey!=="
           u"'function')return 'the page cannot take an article in place';try{window.__lumoraRekey(\""_s +
           loadKey + u"\");window.swapArticle("_s + readerScriptString(html) + u","_s +
           readerScriptString(folder.toString(QUrl::FullyEncoded)) +
           u");return true;}catch(e){window.__lumoraRekey('');return String((e&&e.stack)||e);}})()"_s;
}

// The page file's text, or nothing when it cannot be read (the load then reports why).
std::optional<QString> readPageFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return QString::fromUtf8(bytes);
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

// How long a page may leave an article handed over in place unanswered before it counts as hung.
constexpr std::chrono::milliseconds kUnansweredPageLimit{1000};

// How long the first reader waits for the pool's page without article to finish loading.
constexpr std::chrono::milliseconds kWarmPageWait{3000};

// Each load of any view has its own key.
QString nextLoadKey()
{
    static std::atomic<quint64> counter{0};
    return QString::number(++counter);
}

class WebViewReaderBridge final : public ReaderWebViewBridge {
public:
    WebViewReaderBridge(ReaderWebViewPool& pool, ReaderBridgeHooks hooks)
        : pool_(pool)
        , state_(std::make_shared<ReaderPageState>())
        , view_(pool.take())
        , page_(qobject_cast<ReaderWebPage*>(view_->page()))
    {
        state_->hooks = std::move(hooks);
        pageGone_ = QObject::connect(page_, &QObject::destroyed, page_,
                                     [pending = pending_] { cancelAll(*pending); });
    }

    ~WebViewReaderBridge() override { release(); }

    QCoro::Task<> loadLocalFile(const QString& folder, const QString& file) override
    {
        const QString root = cleanAbsolute(folder);
        const QString page = cleanAbsolute(file);
        if (!isInside(page, root))
            throw ReaderPageRefused(u"the page file lies outside the read-access folder"_s);
        if (!page_ || state_->disposed)
            throw ReaderScriptCancelled();
        // The page the pool started ahead of the first reader is worth its last moments: loading
        // another document now would start over.
        if (page_->warming()) {
            co_await qCoro(page_.data(), &QWebEnginePage::loadFinished, kWarmPageWait);
            if (!page_ || state_->disposed)
                throw ReaderScriptCancelled();
        }
        state_->loadKey = nextLoadKey();
        state_->pageFolder = QFileInfo(page).path();
        const QStringList readable{state_->pageFolder, root + u"/reader"_s};
        // A page that shows an article already takes the next one in place: no new document,
        // script or fonts to build.
        if (!page_->loadedDocument().isEmpty() && takeInPlace(page, readable))
            co_return;
        navigate(page, readable);
        co_return;
    }

    QWidget* buildView() override { return view_; }

    QCoro::Task<> runJavaScript(const QString& script) override
    {
        if (!page_ || state_->disposed || state_->loadKey.isEmpty())
            throw ReaderScriptCancelled();
        auto outcome = std::make_shared<ScriptOutcome>();
        std::erase_if(*pending_, [](const std::weak_ptr<ScriptOutcome>& weak) { return weak.expired(); });
        pending_->push_back(outcome);
        page_->runJavaScript(wrapScript(script, state_->loadKey), QWebEngineScript::MainWorld,
                             [outcome](const QVariant& result) { outcome->complete(result); });
        ScriptAwaiter answer{outcome};
        co_await answer;
        if (outcome->cancelled)
            throw ReaderScriptCancelled();
        const QVariant result = outcome->value;
        if (result.typeId() == QMetaType::Bool && result.toBool())
            co_return;
        const QVariantMap failure = result.toMap();
        if (failure.contains(u"readerScriptStale"_s))
            throw ReaderScriptCancelled();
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
            QCoro::Task<> painting = runJavaScript(script);
            co_await std::move(painting);
        } catch (const std::exception&) {
            // The native background above already shows; the page catches up with its options.
            logCaught(u"ReaderWebView"_s, u"page background not painted: "_s, {.level = LogLevel::Debug});
        }
    }

    QCoro::Task<> dispose() override
    {
        release();
        co_return;
    }

    bool takesInPlace() const override { return page_ && !state_->disposed && state_->inPlace; }

private:
    void navigate(const QString& page, const QStringList& readable)
    {
        QUrl url = QUrl::fromLocalFile(page);
        url.setQuery(u"load="_s + state_->loadKey);
        state_->pageUrl = url;
        state_->documentFolder = state_->pageFolder;
        state_->inPlace = false;
        state_->loadStarted = false;
        state_->initialNavigationAccepted = false;
        page_->lease(state_, readable);
        page_->load(url);
    }

    // Starts handing the page's article over to the document the view shows; false when the page
    // file cannot be read. The page-finished hook fires once the document has it; a document that
    // cannot take it is replaced by a load of the page file.
    bool takeInPlace(const QString& page, const QStringList& readable)
    {
        const std::optional<QString> html = readPageFile(page);
        if (!html)
            return false;
        const QUrl document = page_->loadedDocument();
        state_->pageUrl = document;
        state_->documentFolder = QFileInfo(QDir::cleanPath(document.toLocalFile())).path();
        state_->inPlace = true;
        // What the document says before it has taken the article is still the earlier page's.
        state_->loadStarted = false;
        state_->initialNavigationAccepted = true;
        state_->handedOver.start();
        page_->lease(state_, readable);
        const QUrl folder = QUrl::fromLocalFile(state_->pageFolder + u'/');
        page_->runJavaScript(inPlaceScript(state_->loadKey, *html, folder), QWebEngineScript::MainWorld,
                             [this, state = state_, page, readable](const QVariant& result) {
                                 // No answer at all: the page went away before it ran the
                                 // script, and nothing is left to load into.
                                 if (!result.isValid() || state->disposed || state_ != state || !page_)
                                     return;
                                 if (result.typeId() == QMetaType::Bool && result.toBool()) {
                                     state->loadStarted = true;
                                     state->pageLoaded = true;
                                     if (const auto hook = state->hooks.pageFinished)
                                         hook();
                                     return;
                                 }
                                 UnifiedLog::info(u"ReaderWeb"_s,
                                                  u"article not taken in place, loading its page: "_s +
                                                      result.toString());
                                 navigate(page, readable);
                             });
        return true;
    }

    // The view goes back to the pool for the next reader; nothing this bridge started is heard of
    // again, and its script calls that still wait end as cancelled.
    void release()
    {
        // A page that has not answered the article handed to it in place for a while may hang: it
        // is not kept. (Moving on quickly leaves an answer on its way; that page is fine.)
        const bool reusable = !(state_->inPlace && !state_->pageLoaded &&
                                state_->handedOver.hasExpired(kUnansweredPageLimit.count()));
        state_->dispose();
        QObject::disconnect(pageGone_);
        cancelAll(*pending_);
        if (page_ && page_->state() == state_)
            page_->endLease();
        if (view_)
            pool_.giveBack(view_, reusable);
        view_.clear();
        page_.clear();
    }

    ReaderWebViewPool& pool_;
    std::shared_ptr<ReaderPageState> state_;
    std::shared_ptr<PendingScripts> pending_ = std::make_shared<PendingScripts>();
    QPointer<QWebEngineView> view_;
    QPointer<ReaderWebPage> page_;
    QMetaObject::Connection pageGone_;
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
QString scriptLiteral(const nlohmann::ordered_json& value)
{
    QString literal =
        QString::fromStdString(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    literal.replace(QChar(0x2028), u"\\u2028"_s);
    literal.replace(QChar(0x2029), u"\\u2029"_s);
    literal.replace(u"</"_s, u"<\\/"_s);
    return literal;
}

} // namespace

QString readerScriptCall(QStringView function, const nlohmann::ordered_json& argumentList)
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

QString readerScriptString(const QString& text)
{
    return scriptLiteral(nlohmann::ordered_json(text.toStdString()));
}

QCoro::Task<std::unique_ptr<ReaderWebViewBridge>> createWebViewReaderBridge(ReaderWebViewPool& pool,
                                                                            ReaderBridgeHooks hooks,
                                                                            QString readAccessFolder,
                                                                            QString pageFile)
{
    std::unique_ptr<ReaderWebViewBridge> bridge =
        std::make_unique<WebViewReaderBridge>(pool, std::move(hooks));
    QCoro::Task<> loading = bridge->loadLocalFile(readAccessFolder, pageFile);
    co_await std::move(loading);
    co_return bridge;
}

ReaderWebViewBridgeFactory webViewReaderBridges(ReaderWebViewPool& pool)
{
    return [&pool](ReaderBridgeHooks hooks, QString readAccessFolder, QString pageFile) {
        return createWebViewReaderBridge(pool, std::move(hooks), std::move(readAccessFolder),
                                         std::move(pageFile));
    };
}
