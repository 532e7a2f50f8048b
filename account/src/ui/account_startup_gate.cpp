/*
 * Wraps the application's widget and runs the account's start-up work once the first frame is up:
 * read the local session and device id, refresh the server config, perhaps renew the session, then
 * show prompts. The prompts are tried in a fixed order: forced update, changelog, campaign step,
 * then one bar at the bottom. The first two end the sequence when shown. Optional updates and
 * campaign notices are first queued in members, and the bar methods read them from there. Awaits
 * on the gate's behalf go through boundTo(), and OwnerGone ends the work quietly.
 */
#include "account/src/ui/account_startup_gate.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/lifecycle/first_frame_watcher.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/providers/account_providers.h"
#include "account/src/services/changelog_service.h"
#include "account/src/ui/changelog_dialog.h"
#include "account/src/ui/update_prompt.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/ui/vask_style.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kStartupTag = u"AccountStartupGate"_s;
constexpr int kStartupBarSideMargin = 14;

} // namespace

AccountStartupGate::AccountStartupGate(ProviderContainer& account, QWidget* child,
                                       AccountStartupGateOptions options, QWidget* parent)
    : QWidget(parent)
    , account_(account)
    , child_(child)
    , options_(std::move(options))
{
    setObjectName(u"accountStartupGate"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_)
        layout->addWidget(child_);
}

void AccountStartupGate::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Armed when first shown, so it watches the window the gate ended up in.
    if (watchingFirstFrame_)
        return;
    // Later show events, such as after hiding and showing the window, must not arm a second
    // watcher.
    watchingFirstFrame_ = true;
    FirstFrameWatcher::watch(this, [this] { startDetached(runStartupInit(), kStartupTag); });
}

// For app id "demo" and name "update_ignored_42" the key is
// "tovani_account_update_ignored_42_demo". Changing the format would orphan flags already stored.
QString AccountStartupGate::simpleEventKey(const QString& appId, const QString& name)
{
    return u"tovani_account_"_s + name + u"_"_s + appId;
}

QString AccountStartupGate::appId() const
{
    return account_.read(accountConfigProvider).appId;
}

QCoro::Task<> AccountStartupGate::runStartupInit()
{
    if (startupBegun_)
        co_return;
    // Set before the first co_await, so a second call made while the work is suspended returns at
    // once.
    startupBegun_ = true;
    try {
        AccountService& accounts = account_.read(accountServiceProvider);
        ConfigService& configs = account_.read(configServiceProvider);
        SessionStorage& storage = account_.read(sessionStorageProvider);
        QCoro::Task<std::optional<AccountSession>> readingSession = accounts.getLocalSession();
        const std::optional<AccountSession> stored = co_await boundTo(this, std::move(readingSession));
        QCoro::Task<QString> readingDevice = storage.getDeviceId();
        const QString deviceId = co_await boundTo(this, std::move(readingDevice));
        // Absent when nobody is signed in; the config is then requested with the device id alone.
        const std::optional<QString> email = stored ? std::optional(stored->email) : std::nullopt;
        QCoro::Task<AppServerConfig> fetching = configs.refresh(deviceId, email);
        const AppServerConfig config = co_await boundTo(this, std::move(fetching));
        if (options_.adoptSession && config.session) {
            // Only a renewal of the user signed in here: any other session in a reply would sign
            // in as someone else.
            if (stored && config.session->userid == stored->userid &&
                config.session->email == stored->email) {
                QCoro::Task<> adopting = adoptSession(*config.session);
                co_await boundTo(this, std::move(adopting));
            } else {
                UnifiedLog::warn(kStartupTag, u"config session ignored: it names another user"_s);
            }
        }
        QCoro::Task<> prompting = handleStartupPrompts(config, storage);
        co_await boundTo(this, std::move(prompting));
    } catch (const OwnerGone&) {
        // Leaves without startupEnded_ or the signal, since both belong to the gate that is gone.
        co_return;
    } catch (...) {
        // Any other failure, such as a config that cannot be fetched, skips the remaining steps
        // but still reaches the signal below, so listeners are not left waiting.
        logCaught(kStartupTag, u"start-up work ended: "_s, {.level = LogLevel::Info});
    }
    startupEnded_ = true;
    Q_EMIT startupWorkEnded();
}

QCoro::Task<> AccountStartupGate::adoptSession(AccountSession fresh)
{
    SessionNotifier& sessions = account_.read(sessionProvider);
    QCoro::Task<> setting = sessions.setSession(std::move(fresh));
    co_await std::move(setting);
}

QCoro::Task<> AccountStartupGate::handleStartupPrompts(AppServerConfig config, SessionStorage& storage)
{
    // Asked first because a forced update outranks everything else; an optional one is merely
    // queued here and control goes on.
    QCoro::Task<bool> checking = showUpdatePromptIfNeeded(storage, config.version);
    const bool stop = co_await boundTo(this, std::move(checking));
    if (stop)
        co_return;

    if (options_.showChangelog) {
        // Lives in the coroutine's frame, so it outlasts the load awaited below.
        ChangelogService changelogs(account_.read(preferencesProvider), options_.changelogAssetRoot);
        QCoro::Task<std::optional<Changelog>> loading =
            changelogs.loadOnUpgrade(account_.read(accountConfigProvider));
        const std::optional<Changelog> changelog = co_await boundTo(this, std::move(loading));
        if (changelog) {
            QCoro::Task<> showing = showChangelogSheet(this, *changelog, account_.read(accountConfigProvider),
                                                       account_.read(configServiceProvider),
                                                       account_.read(clockProvider), VaskClosable::Gated);
            co_await boundTo(this, std::move(showing));
            // A launch that shows the changelog runs no campaign step and shows no bar, even when
            // an update is queued.
            co_return;
        }
    }

    if (options_.showCampaigns && options_.campaignStep) {
        QCoro::Task<std::optional<CampaignConfig>> campaigns =
            options_.campaignStep(this, config.activities, options_.campaignDelay);
        const std::optional<CampaignConfig> notice = co_await boundTo(this, std::move(campaigns));
        queuedNotice_ = notice;
    }

    if (!options_.showBars)
        co_return;
    // At most one bar is shown at start-up, and the notice wins. A notice without a noticeBar
    // builder cannot be displayed, so the queued update gets its turn.
    if (queuedNotice_ && options_.noticeBar)
        showNoticeBar();
    else if (queuedUpdate_)
        showUpdateBar();
}

QCoro::Task<bool> AccountStartupGate::showUpdatePromptIfNeeded(SessionStorage& storage,
                                                               std::optional<AppVersionConfig> version)
{
    const int local = account_.read(accountConfigProvider).requestVersion;
    // A local version of 0 or less turns the check off, and so does a server version that is not
    // newer: 15 against 15 prompts nothing.
    if (!options_.checkUpdate || !version || local <= 0 || !version->enable || local >= version->code)
        co_return false;
    if (version->downloadUrl().isEmpty())
        co_return false;
    // With minSupportedCode 12 and version 15, local 11 is forced, while local 12 is forced only
    // if forceUpdate is set. A minSupportedCode below 1 disables the minimum.
    const bool forced =
        version->forceUpdate || (version->minSupportedCode >= 1 && local < version->minSupportedCode);
    if (!forced) {
        // The version code is part of the key, so ignoring 15 does not silence 16.
        const QString key = simpleEventKey(appId(), u"update_ignored_"_s + QString::number(version->code));
        QCoro::Task<bool> reading = storage.getFlag(key);
        const bool ignored = co_await boundTo(this, std::move(reading));
        if (!ignored)
            queuedUpdate_ = version;
        co_return false;
    }
    QCoro::Task<std::optional<UpdateSheetAction>> asking =
        showUpdatePromptSheet(this, *version, account_.read(accountConfigProvider).theme, true);
    const std::optional<UpdateSheetAction> action = co_await boundTo(this, std::move(asking));
    if (action == UpdateSheetAction::update) {
        QCoro::Task<> updating = runUpdateFlow(*version);
        co_await boundTo(this, std::move(updating));
    }
    // True whatever the answer was, even none or a failed update flow, so the changelog, campaigns
    // and bars are skipped.
    co_return true;
}

QCoro::Task<> AccountStartupGate::runUpdateFlow(AppVersionConfig version)
{
    // The service sits in this coroutine's frame and so lives until the flow awaited below has
    // ended.
    AppUpdateService service(options_.openUpdate);
    try {
        QCoro::Task<> flowing = startUpdateFlow(service, std::move(version));
        co_await std::move(flowing);
    } catch (...) {
        // Failures stop here, so neither the start-up work nor the bar's action sees an error from
        // the flow.
        logCaught(kStartupTag, u"update flow failed: "_s, {.level = LogLevel::Warn});
    }
}

void AccountStartupGate::showUpdateBar()
{
    // Without the second test a repeated call would stack another bar over the first.
    if (!queuedUpdate_ || updateBar_)
        return;
    auto* bar = new UpdateBar(
        *queuedUpdate_, account_.read(accountConfigProvider).theme, VaskStyle::of(this).dark,
        [this] { startDetached(expandUpdateSheet(), kStartupTag); }, [this] { dismissUpdateBar(); }, this);
    updateBar_ = bar;
    // Placed before show(), so the bar does not first appear at a default position.
    placeBars();
    bar->show();
    bar->raise();
}

void AccountStartupGate::dismissUpdateBar()
{
    // The queued version stays, but nothing brings the bar back in this launch.
    if (updateBar_) {
        updateBar_->hide();
        // This can run from the bar's own callback, so the bar must outlive the current call; an
        // immediate delete would destroy it while its code is still running.
        updateBar_->deleteLater();
    }
    updateBar_ = nullptr;
}

QCoro::Task<> AccountStartupGate::expandUpdateSheet()
{
    if (!queuedUpdate_)
        co_return;
    // A copy, so the update flow and the ignore flag use the version the sheet was opened with,
    // whatever happens to queuedUpdate_ meanwhile.
    const AppVersionConfig version = *queuedUpdate_;
    try {
        QCoro::Task<std::optional<UpdateSheetAction>> asking =
            showUpdatePromptSheet(this, version, account_.read(accountConfigProvider).theme, false);
        const std::optional<UpdateSheetAction> action = co_await boundTo(this, std::move(asking));
        // The bar goes away after "ignore" and "later". After "update", or when the sheet closes
        // without an action, it stays and can be opened again.
        if (action == UpdateSheetAction::update) {
            QCoro::Task<> updating = runUpdateFlow(version);
            co_await boundTo(this, std::move(updating));
        } else if (action == UpdateSheetAction::ignore) {
            QCoro::Task<> ignoring = ignoreUpdate(version);
            co_await boundTo(this, std::move(ignoring));
            // Reached only once the flag is stored; if storing throws, the bar stays and the
            // failure is logged.
            dismissUpdateBar();
        } else if (action == UpdateSheetAction::later) {
            dismissUpdateBar();
        }
    } catch (const OwnerGone&) {
        co_return;
    } catch (...) {
        logCaught(kStartupTag, u"update bar action failed: "_s, {.level = LogLevel::Warn});
    }
}

QCoro::Task<> AccountStartupGate::ignoreUpdate(AppVersionConfig version)
{
    SessionStorage& storage = account_.read(sessionStorageProvider);
    // Must build the same key that showUpdatePromptIfNeeded() reads, or the version would be
    // offered again at the next start.
    QCoro::Task<> writing =
        storage.setFlag(simpleEventKey(appId(), u"update_ignored_"_s + QString::number(version.code)));
    co_await boundTo(this, std::move(writing));
    VaskMessageBar::show(this, u"已忽略 "_s + UpdatePromptSheet::versionText(version) + u" 的更新提醒"_s);
}

void AccountStartupGate::showNoticeBar()
{
    if (!queuedNotice_ || !options_.noticeBar || noticeBar_)
        return;
    // The builder may return null, which means no bar. The callback it receives is how the bar
    // asks to be dismissed.
    noticeBar_ = options_.noticeBar(this, *queuedNotice_, [this] { dismissNoticeBar(); });
    if (!noticeBar_)
        return;
    placeBars();
    noticeBar_->show();
    noticeBar_->raise();
}

void AccountStartupGate::dismissNoticeBar()
{
    // The update bar does not take its place.
    queuedNotice_.reset();
    if (noticeBar_) {
        noticeBar_->hide();
        noticeBar_->deleteLater();
    }
    noticeBar_ = nullptr;
}

void AccountStartupGate::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bars are not in the layout, so they have to be moved by hand whenever the gate changes
    // size.
    placeBars();
}

void AccountStartupGate::placeBars()
{
    // In a gate 400 wide and 300 high, with barOffset 20 and a bar whose hint is 50 high, the
    // result is x 14, y 230, width 372, height 50.
    const auto restingRect = [this](QWidget* bar) {
        const int height = bar->sizeHint().height();
        return QRect(kStartupBarSideMargin, this->height() - options_.barOffset - height,
                     width() - 2 * kStartupBarSideMargin, height);
    };
    if (updateBar_)
        updateBar_->setRestingGeometry(restingRect(updateBar_));
    // A VaskBottomBar is told its resting place through setRestingGeometry(); any other widget
    // from the builder is simply put there.
    if (auto* sliding = qobject_cast<VaskBottomBar*>(noticeBar_.data()))
        sliding->setRestingGeometry(restingRect(sliding));
    else if (noticeBar_)
        noticeBar_->setGeometry(restingRect(noticeBar_));
}
