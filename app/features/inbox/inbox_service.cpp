/*
 * Handles links that reach the app in two ways. Links waiting on the native channel are fetched in
 * one call and each is saved in a task of its own, while a clipboard link is only published
 * through clipboardUrl for the user to decide on. Clipboard checks share the handled links and the
 * last offer, which together keep an offer from being repeated. Failures are caught and logged in
 * the tasks, as nobody awaits them.
 */
#include "app/features/inbox/inbox_service.h"

#include "account/src/async/detached_task.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "host/api/lumora/host_api.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVariantList>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"InboxService"_s;
const QString kIncomingChannel = u"content/incoming"_s;

// Log entries get the URL in the form urlForLog gives it, not the raw one.
nlohmann::ordered_json urlInput(const QString& url)
{
    return {{"url", ParseService::urlForLog(url).toStdString()}};
}

} // namespace

// The last offer starts a day before the epoch, so the first link found passes the 60-second gap
// even with a clock that starts at zero. The channel is held as a plain pointer and must outlive
// the service.
InboxService::InboxService(ArticleRepository& repository, Clock& clock,
                           const lumora::NativeChannelRegistry* channels, QObject* parent)
    : QObject(parent)
    , repository_(repository)
    , clock_(clock)
    , channel_(channels ? channels->find(kIncomingChannel) : nullptr)
    , lastOfferedAt_(QDateTime::fromMSecsSinceEpoch(0).addDays(-1))
{}

void InboxService::init()
{
    startDetached(drain(), kTag);
}

QCoro::Task<> InboxService::onChannelMethod(QString method)
{
    if (method == u"onUrlsReady"_s)
        co_await drain();
}

QCoro::Task<> InboxService::drain()
{
    if (!channel_)
        co_return;
    QVariant reply;
    try {
        reply = channel_->invoke(u"takePending"_s, QVariant());
    } catch (const std::exception&) {
        // A platform that fails to answer has nothing pending for us.
        logCaught(kTag, u"pending links not read: "_s, {.level = LogLevel::Warn});
        co_return;
    }
    // A reply that is not a list becomes an empty one, so nothing is saved.
    const QVariantList pending = reply.toList();
    for (const QVariant& element : pending) {
        // Checked by type because toString() would also turn a number into text.
        if (element.typeId() == QMetaType::QString)
            handleShared(element.toString());
    }
}

void InboxService::handleShared(const QString& url)
{
    UnifiedLog::behavior(u"article_share_received"_s, {.input = urlInput(url)});
    // The coroutine gets the repository and the URL as parameters, not captures: captures live in
    // the lambda object, which is gone when this method returns, while parameters are kept in the
    // coroutine's frame. The repository is still a reference and must outlive the save.
    auto save = [](ArticleRepository& repository, QString url) -> QCoro::Task<> {
        try {
            co_await repository.saveFromUrl(url);
        } catch (const std::exception&) {
            logCaught(kTag, u"saveFromUrl failed: "_s + ParseService::urlForLog(url));
        }
    };
    startDetached(save(repository_, url), kTag);
}

void InboxService::startClipboardWatch()
{
    // A second connection would run two checks on each activation.
    if (watching_)
        return;
    watching_ = true;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            startDetached(checkClipboard(), kTag);
    });
}

QCoro::Task<> InboxService::checkClipboard()
{
    try {
        const QString text = QGuiApplication::clipboard()->text().trimmed();
        if (!ParseService::looksLikeUrl(text))
            co_return;
        // The clipboard may hold a whole share text with the link inside. The link is normalised
        // before any comparison, so handledUrls_, the repository and the last offer all see the
        // same form.
        const std::optional<QString> found = ParseService::extractUrl(text);
        const QString candidate = ParseService::normalizeUrl(found ? *found : text);
        if (handledUrls_.contains(candidate))
            co_return;
        const bool saved = co_await repository_.isUrlSaved(candidate);
        if (saved) {
            // Remembering a saved link spares the repository query next time.
            handledUrls_.insert(candidate);
            UnifiedLog::behavior(u"clipboard_hit_dedup"_s, {.input = urlInput(candidate)});
            co_return;
        }
        // Read after the await on purpose: a check that overlaps this one may have made the offer
        // in the meantime.
        if (lastOfferedUrl_ == candidate)
            co_return;
        const QDateTime now = clock_.now();
        // After 59 seconds the link is held back, after 60 it is offered. Nothing is recorded when
        // it is held back, so a later activation can still offer it.
        if (lastOfferedAt_.secsTo(now) < kOfferGapSeconds)
            co_return;
        lastOfferedUrl_ = candidate;
        lastOfferedAt_ = now;
        setClipboardUrl(candidate);
        UnifiedLog::behavior(u"clipboard_hit"_s, {.input = urlInput(candidate)});
    } catch (const std::exception&) {
        logCaught(kTag, u"clipboard check failed: "_s, {.level = LogLevel::Warn});
    }
}

void InboxService::clearClipboardUrl()
{
    setClipboardUrl(std::nullopt);
}

// The URL must be in the normalised form that clipboardUrl() returns, or the lookup in
// checkClipboard misses it. The current offer stays until clearClipboardUrl is called.
void InboxService::markClipboardHandled(const QString& url)
{
    handledUrls_.insert(url);
}

void InboxService::setClipboardUrl(std::optional<QString> url)
{
    // The signal is sent only on a real change, so clearing twice notifies once.
    if (clipboardUrl_ == url)
        return;
    clipboardUrl_ = std::move(url);
    Q_EMIT clipboardUrlChanged();
}
