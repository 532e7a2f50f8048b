#include "app/features/reader/original/original_web_page.h"

#include "account/src/log/unified_log.h"

#include <QCoreApplication>
#include <QTimer>
#include <coroutine>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kOriginalPageTag = u"OriginalWeb"_s;

// One script's answer, handed to the coroutine that waits for it. The page answers each script
// once, also as it goes; its destruction settles the rest. The waiter resumes from the event loop,
// never inside the page's callback: what it runs next (another script) would change the page's
// table of callbacks while the page is still calling this one. A waiter destroyed meanwhile (its
// screen closed) is not resumed.
struct PageScriptAnswer {
    bool settled = false;
    bool timedOut = false;
    QVariant value;
    std::coroutine_handle<> waiter;
    QMetaObject::Connection pageGone;
};

void settlePageScript(const std::shared_ptr<PageScriptAnswer>& answer, const QVariant& result)
{
    if (answer->settled)
        return;
    answer->settled = true;
    answer->value = result;
    if (!answer->waiter)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [answer] {
            if (std::coroutine_handle<> resume = std::exchange(answer->waiter, {}))
                resume.resume();
        },
        Qt::QueuedConnection);
}

struct PageScriptAwaiter {
    std::shared_ptr<PageScriptAnswer> answer;

    bool await_ready() const noexcept { return answer->settled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { answer->waiter = handle; }
    QVariant await_resume() const { return answer->value; }
};

// Forgets the waiter when its coroutine is destroyed before the answer resumed it.
struct PageScriptWaiterGuard {
    std::shared_ptr<PageScriptAnswer> answer;
    ~PageScriptWaiterGuard() { answer->waiter = {}; }
};

std::shared_ptr<PageScriptAnswer> startPageScript(QWebEnginePage& page, const QString& script, quint32 world)
{
    auto answer = std::make_shared<PageScriptAnswer>();
    answer->pageGone = QObject::connect(&page, &QObject::destroyed, &page,
                                        [answer] { settlePageScript(answer, QVariant()); });
    page.runJavaScript(script, world, [answer](const QVariant& result) {
        QObject::disconnect(answer->pageGone);
        settlePageScript(answer, result);
    });
    return answer;
}

} // namespace

QCoro::Task<QVariant> evaluateInPage(QWebEnginePage& page, QString script, quint32 world)
{
    const std::shared_ptr<PageScriptAnswer> answer = startPageScript(page, script, world);
    const PageScriptWaiterGuard guard{answer};
    PageScriptAwaiter answered{answer};
    const QVariant result = co_await answered;
    co_return result;
}

QCoro::Task<std::optional<QVariant>> evaluateInPageWithin(QWebEnginePage& page, QString script, quint32 world,
                                                          std::chrono::milliseconds deadline)
{
    const std::shared_ptr<PageScriptAnswer> answer = startPageScript(page, script, world);
    const PageScriptWaiterGuard guard{answer};
    // The timer belongs to this wait: an answer in time ends the wait and the timer with it.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [answer] {
        if (answer->settled)
            return;
        answer->timedOut = true;
        settlePageScript(answer, QVariant());
    });
    timer.start(deadline);
    PageScriptAwaiter answered{answer};
    const QVariant result = co_await answered;
    if (answer->timedOut)
        co_return std::nullopt;
    co_return result;
}

OriginalNavigation decideOriginalNavigation(const QUrl& url, QWebEnginePage::NavigationType type,
                                            bool isMainFrame)
{
    // QUrl keeps schemes in lower case.
    const QString scheme = url.scheme();
    if (scheme == u"http"_s || scheme == u"https"_s)
        return OriginalNavigation::load;
    if (!isMainFrame)
        return scheme == u"about"_s || scheme == u"data"_s || scheme == u"blob"_s
                   ? OriginalNavigation::load
                   : OriginalNavigation::refuse;
    if (type == QWebEnginePage::NavigationTypeLinkClicked && (scheme == u"mailto"_s || scheme == u"tel"_s))
        return OriginalNavigation::handToSystem;
    return OriginalNavigation::refuse;
}

OriginalWebPage::OriginalWebPage(QWebEngineProfile* profile, SystemOpener openWithSystem, QObject* parent)
    : QWebEnginePage(profile, parent)
    , openWithSystem_(std::move(openWithSystem))
{}

bool OriginalWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    switch (decideOriginalNavigation(url, type, isMainFrame)) {
    case OriginalNavigation::load:
        return true;
    case OriginalNavigation::handToSystem:
        // Without waiting and without a message when the system has nothing for it.
        if (openWithSystem_)
            openWithSystem_(url);
        return false;
    case OriginalNavigation::refuse:
        UnifiedLog::warn(kOriginalPageTag, u"navigation refused: scheme="_s + url.scheme() + u" type="_s +
                                               QString::number(int(type)) +
                                               (isMainFrame ? u" main frame"_s : u" sub-frame"_s));
        return false;
    }
    return false;
}
