/*
 * Picks the site configuration for a URL, opens a view for it and waits as a coroutine until the
 * view reports an outcome. The outcome is either returned as an article or thrown as a
 * WebClipException, and both are logged with the time taken. Views can disappear during the wait
 * together with their window, so they are tracked through QPointer. setHostContext must have been
 * called before the first clip.
 */
#include "app/features/inbox/web_clipper.h"

#include "account/src/log/unified_log.h"
#include "account/src/ui/modal_answer.h"
#include "app/core/platform/site_web_profile.h"
#include "app/features/inbox/clip/clip_view.h"

#include <QElapsedTimer>
#include <QWidget>

using namespace Qt::StringLiterals;

WebClipper::WebClipper(Clock& clock, WebClipperOptions options)
    : clock_(clock)
    , sites_(options.sites.isEmpty() ? defaultClipSites() : std::move(options.sites))
    , profile_(options.profile)
{}

WebClipper::~WebClipper()
{
    // A clip under way ends with its window; one that outlives the clipper ends here.
    for (const QPointer<ClipView>& clip : std::as_const(clips_))
        delete clip.data();
}

void WebClipper::setHostContext(QWidget* window)
{
    host_ = window;
}

bool WebClipper::canClip(const QString& url) const
{
    return siteFor(url).has_value();
}

std::optional<ClipSiteConfig> WebClipper::siteFor(const QString& url) const
{
    for (const ClipSiteConfig& site : sites_) {
        // A configuration without a match function is skipped, as calling an empty one would
        // throw.
        if (site.matches && site.matches(url))
            return site;
    }
    return std::nullopt;
}

QList<ClipView*> WebClipper::activeClips() const
{
    QList<ClipView*> active;
    for (const QPointer<ClipView>& clip : clips_) {
        // A finished view stays in the list until its deferred deletion has run, so it is filtered
        // out here.
        if (clip && !clip->finished())
            active.append(clip);
    }
    return active;
}

QCoro::Task<ParseResult> WebClipper::clip(QString url)
{
    const std::optional<ClipSiteConfig> site = siteFor(url);
    if (!site)
        throw WebClipException(u"暂不支持的剪藏站点："_s + url);
    // Null both before setHostContext and after the host widget was destroyed.
    if (!host_)
        throw WebClipException(u"剪藏通道未就绪，请稍后重试"_s);
    QWidget* window = host_->window();
    if (window == nullptr)
        throw WebClipException(u"界面未就绪，请稍后重试"_s);

    QElapsedTimer watch;
    watch.start();
    QWebEngineProfile* profile = profile_ ? profile_ : siteWebProfile();
    auto* view = new ClipView(*window, *site, url, clock_, *profile);
    // Bound to the view: a view that goes with its window answers nothing.
    const ModalAnswer<ClipOutcome> answer(view);
    // Entries of deleted views are cleared at each new clip, which keeps the list from growing.
    clips_.removeAll(nullptr);
    clips_.append(view);
    // The window may delete the view during the wait; the guard then turns null and the raw
    // pointer must not be used.
    const QPointer<ClipView> guard(view);
    view->start([answer](ClipOutcome outcome) { answer.give(std::move(outcome)); });
    QCoro::Task<std::optional<ClipOutcome>> waiting = answer.wait();
    // The clipper itself may be destroyed before this resumes. Everything after it uses only
    // locals and no member, and that must stay so.
    const std::optional<ClipOutcome> outcome = co_await std::move(waiting);
    if (guard)
        guard->deleteLater();

    const qint64 ms = watch.elapsed();
    const nlohmann::ordered_json input{{"url", url.toStdString()}};
    if (outcome && outcome->result) {
        UnifiedLog::behavior(
            site->id + u"_clip_success"_s,
            {.input = input,
             .output = nlohmann::ordered_json{{"title", outcome->result->title.toStdString()},
                                              {"chars", outcome->result->content.size()},
                                              {"ms", ms}}});
        co_return *outcome->result;
    }
    // No outcome at all means the view went away before it could answer.
    const QString failure = outcome ? outcome->failure : u"剪藏通道未就绪，请稍后重试"_s;
    // Built before the throw so that the log and the caller get the same error.
    const WebClipException error(failure);
    UnifiedLog::behavior(site->id + u"_clip_fail"_s,
                         {.input = input, .error = LogError::of(std::make_exception_ptr(error)), .ms = ms});
    throw error;
}
