/*
 * Assembles the about page and runs its longer jobs as coroutines: the update check, the
 * changelog, account deletion. Cards are stacked in a scroll area, while a hidden overlay lies
 * outside the layout and is sized by hand. A job sets its busy state, awaits its service through
 * boundTo so that a page destroyed meanwhile ends the job with OwnerGone, clears the state, then
 * reports by message bar or sheet. Code after such a wait may therefore use members; the busy
 * state has to be cleared before anything is reported.
 */
#include "account/src/ui/screens/about_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/providers/account_providers.h"
#include "account/src/services/changelog_service.h"
#include "account/src/ui/browser/tovani_browser.h"
#include "account/src/ui/changelog_dialog.h"
#include "account/src/ui/screens/about_sheets.h"
#include "account/src/ui/screens/about_texts.h"
#include "account/src/ui/screens/about_widgets.h"
#include "account/src/ui/screens/account_page_bar.h"
#include "account/src/ui/screens/feedback_screen.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/tovani_account.h"

#include <QDebug>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kAboutTag = u"AboutScreen"_s;

// Covers the page while the account is deleted: black at 54 % with a ring, taking all input.
class DeletionOverlay : public QWidget {
public:
    explicit DeletionOverlay(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(u"aboutDeletionOverlay"_s);
        setFocusPolicy(Qt::StrongFocus);
        auto* ring = new AboutSpinner(36, {}, this);
        auto* column = new QVBoxLayout(this);
        column->addWidget(ring, 0, Qt::AlignCenter);
    }

protected:
    // Paints only the translucent veil: alpha 138 of 255 is about 0.54, so the page stays visible
    // below. The ring is a child widget and draws itself on top.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 138));
    }
    // An accepted key press stops here; an ignored one would travel on to the parent page and
    // whatever holds it.
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }
};

} // namespace

AboutScreen::AboutScreen(ProviderContainer& account, AboutScreenOptions options, QWidget* parent)
    : QWidget(parent)
    , account_(account)
    , options_(std::move(options))
{
    setObjectName(u"aboutScreen"_s);
    const TovaniAccountConfig& config = account_.read(accountConfigProvider);
    // The line joins two separate values: appVersion, the text also used when the changelog is
    // missing, and requestVersion, the number the update check compares with.
    versionText_ = aboutVersionLine(config.appVersion, config.requestVersion);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new AccountPageBar(u"关于 "_s + config.productName, this));
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"aboutScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(16);
    column->addWidget(buildAppInfoCard());
    column->addWidget(buildDevCard());
    column->addWidget(buildContactCard());
    column->addWidget(buildMoreAppsCard());
    column->addWidget(buildPhilosophyCard());
    column->addWidget(buildOtherCard());
    auto* footer =
        new AboutText(config.branding.rightsNotice + u' ' + config.productName, 12, AboutInk::Tertiary, 1);
    footer->setObjectName(u"aboutFooter"_s);
    footer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    column->addWidget(footer, 0, Qt::AlignHCenter);
    // Takes up the spare height when the window is taller than the cards, so they keep their
    // height and stay at the top.
    column->addStretch(1);
    scroll->setWidget(content);
    // The scroll area fills its widget by default; the page beneath shows through.
    content->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    // Created after the scroll area and kept out of the layout, as it has to lie over the content
    // instead of taking a place in the column. Its size therefore comes from resizeEvent and
    // setDeleting.
    overlay_ = new DeletionOverlay(this);
    overlay_->hide();
}

// Static, so it can't rely on a page's account_ and looks the container up itself. All three
// checks have to pass before the container is dereferenced; otherwise nothing opens.
void AboutScreen::showFeedback(QWidget* context)
{
    ProviderContainer* account = TovaniAccount::container();
    if (!TovaniAccount::isLaunched() || account == nullptr || TovaniAccount::config() == nullptr) {
        qDebug().noquote() << u"[AboutScreen.showFeedback] config 未初始化（需先 runTovaniApp）"_s;
        return;
    }
    TovaniPageHost::open(context, new FeedbackScreen(*account));
}

// Compares the exact displayed title and returns the first match, so a title here and the one
// given to the row must change together. checkUpdate uses the result without a null test and needs
// its row to exist.
AboutRow* AboutScreen::row(const QString& title) const
{
    for (AboutRow* candidate : rows_) {
        if (candidate->title() == title)
            return candidate;
    }
    return nullptr;
}

void AboutScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    overlay_->setGeometry(rect());
}

void AboutScreen::start(QCoro::Task<> task)
{
    startDetached(std::move(task), kAboutTag);
}

void AboutScreen::openFeedbackScreen()
{
    TovaniPageHost::open(this, new FeedbackScreen(account_));
}

// An empty address is a silent no-op, so callers may pass an unset configuration value.
void AboutScreen::launchUrl(const QString& url)
{
    if (url.isEmpty())
        return;
    TovaniBrowser::open(this, url);
}

// Ends in one of three ways: a failure message, an up-to-date message, or the update sheet, which
// is awaited until it closes.
QCoro::Task<> AboutScreen::checkUpdate()
{
    if (checking_)
        co_return;
    // Set before the first wait, so a second call during the fetch returns at once instead of
    // starting another.
    checking_ = true;
    row(u"检查更新"_s)->setBusy(true);
    const TovaniAccountConfig& config = account_.read(accountConfigProvider);
    const int installed = config.requestVersion;
    std::optional<AppVersionConfig> offered;
    bool failed = false;
    try {
        QCoro::Task<AppServerConfig> fetching = account_.read(configServiceProvider).refresh();
        const AppServerConfig fetched = co_await boundTo(this, std::move(fetching));
        // A missing version and one that shouldn't be prompted for both leave `offered` empty,
        // which is reported below as up to date.
        if (fetched.version && fetched.version->shouldPrompt(installed))
            offered = fetched.version;
    } catch (const OwnerGone&) {
        // Skips the rest of the function, which would touch members and the row of a page that is
        // gone. The same holds in performDeleteAccount.
        throw;
    } catch (const std::exception&) {
        logCaught(kAboutTag, u"update check failed: "_s, {.level = LogLevel::Warn});
        // Only noted here, so that success and failure share the one reset of checking_ and the
        // row below.
        failed = true;
    }
    checking_ = false;
    row(u"检查更新"_s)->setBusy(false);
    const TovaniAccountTheme& theme = account_.read(accountConfigProvider).theme;
    if (failed) {
        VaskMessageBar::show(this, u"检查更新失败，请稍后重试"_s, VaskMessageBar::kDefaultDuration,
                             theme.accent);
        co_return;
    }
    if (!offered) {
        VaskMessageBar::show(this, u"当前已是最新版本"_s, VaskMessageBar::kDefaultDuration, theme.success);
        co_return;
    }
    QCoro::Task<> sheet = showAboutUpdateSheet(this, *offered, options_.openUpdate);
    co_await std::move(sheet);
}

QCoro::Task<> AboutScreen::showChangelog()
{
    // A copy, because it is used again after the wait, for the online address or the sheet.
    const TovaniAccountConfig config = account_.read(accountConfigProvider);
    ChangelogService changelogs(account_.read(preferencesProvider), options_.changelogAssetRoot);
    QCoro::Task<std::optional<Changelog>> loading = changelogs.loadCurrent(config);
    const std::optional<Changelog> changelog = co_await boundTo(this, std::move(loading));
    if (!changelog) {
        qDebug().noquote() << u"[tovani_account][AboutScreen] 本地更新日志缺失，回退线上: version="_s +
                                  config.appVersion;
        launchUrl(config.changelogUrl());
        co_return;
    }
    QCoro::Task<> sheet = showChangelogSheet(this, *changelog, config, account_.read(configServiceProvider),
                                             account_.read(clockProvider));
    co_await std::move(sheet);
}

// Two gates stand before the deletion: a signed-in user and a confirmed sheet. Cancelling ends the
// task without a message.
QCoro::Task<> AboutScreen::deleteAccount()
{
    const TovaniAccountTheme theme = account_.read(accountConfigProvider).theme;
    if (!account_.read(isLoggedInProvider).state()) {
        VaskMessageBar::show(this, u"你还没有登录，用不了"_s, VaskMessageBar::kDefaultDuration, theme.accent);
        co_return;
    }
    QCoro::Task<bool> asking = askAccountDeletion(this);
    const bool confirmed = co_await boundTo(this, std::move(asking));
    if (confirmed)
        co_await performDeleteAccount();
}

// Asks nothing itself, so it may be called only after the confirmation. The outcome is a failure
// text, false for no signed-in account, or true for done.
QCoro::Task<> AboutScreen::performDeleteAccount()
{
    const TovaniAccountTheme theme = account_.read(accountConfigProvider).theme;
    setDeleting(true);
    std::optional<QString> failure;
    bool deleted = false;
    try {
        // Bound to the page only for what follows: the deletion itself runs to its end.
        QCoro::Task<bool> deleting = account_.read(sessionProvider).deleteAccount();
        deleted = co_await boundTo(this, std::move(deleting));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logCaught(kAboutTag, u"delete account failed: "_s, {.level = LogLevel::Warn});
        failure = accountDeletionFailureText(e);
    }
    // Lifted before any outcome is shown, so neither the message nor the sheet appears while the
    // page is still blocked.
    setDeleting(false);
    // Tested before `deleted`, which is also false after an exception; the other order would
    // report a failed deletion as not signed in.
    if (failure) {
        VaskMessageBar::show(this, *failure, VaskMessageBar::kDefaultDuration, theme.accent);
        co_return;
    }
    if (!deleted) {
        VaskMessageBar::show(this, u"未登录，无需注销"_s, VaskMessageBar::kDefaultDuration, theme.accent);
        co_return;
    }
    QCoro::Task<> done = showAccountDeletedSheet(this);
    co_await std::move(done);
}

// Keeps the flag and the overlay in step. On showing, the overlay is raised above its siblings and
// takes the focus, without which keys would still go to the control last used.
void AboutScreen::setDeleting(bool deleting)
{
    deleting_ = deleting;
    overlay_->setGeometry(rect());
    overlay_->setVisible(deleting);
    if (deleting) {
        overlay_->raise();
        overlay_->setFocus(Qt::OtherFocusReason);
    }
}
