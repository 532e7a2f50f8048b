/*
 * Hosts either the phone view or the desktop workspace, picked by width, and routes links into
 * whichever is mounted. Construction starts the start-up wiring and the inbox; the first show
 * mounts a layout and then queues the link listener. Each link runs as a detached task through
 * SchemeLinkHandler, which calls back into the shell as its target. Those calls go to the
 * workspace when there is one, otherwise to a seam, and end in a notice when neither can serve
 * them.
 */
#include "app/features/shell/app_shell.h"

#include "account/src/async/detached_task.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/preferences.h"
#include "app/core/startup_ready.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/workspace/desktop_workspace_shell.h"
#include "app/features/inbox/inbox_service.h"
#include "app/features/inbox/web_clipper.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/shell/layout_handover.h"
#include "app/ui/app_toast.h"
#include "app/ui/paper_placeholder_view.h"

#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"AppShell"_s;

// Runs while the members are being initialised, before the link handler dereferences the
// repository. Links, clipper and phone shell builder are not required here because their uses test
// for them. A missing inbox, for example, throws "the app shell needs its inbox".
AppShellServices checked(AppShellServices services)
{
    const auto require = [](bool given, const char* part) {
        if (!given)
            throw std::invalid_argument(std::string("the app shell needs its ") + part);
    };
    require(services.repository != nullptr, "repository");
    require(services.preferences != nullptr, "preferences");
    require(services.inbox != nullptr, "inbox");
    require(services.themes != nullptr, "paper theme");
    require(services.toast != nullptr, "toast");
    require(bool(services.makeWorkspace), "workspace");
    return services;
}

QString layoutName(DesktopLayoutMode mode)
{
    switch (mode) {
    case DesktopLayoutMode::CompactMobile:
        return u"compactMobile"_s;
    case DesktopLayoutMode::TwoPane:
        return u"twoPane"_s;
    case DesktopLayoutMode::ThreePane:
        return u"threePane"_s;
    }
    // Reached only by a value outside the enum; the log then shows an empty name.
    return {};
}

// Runs one link to its end; `handler` is alive when this starts.
QCoro::Task<> carryOut(QPointer<SchemeLinkHandler> handler, QString link, QString failureMessage)
{
    // The parameters are taken by value because the caller may return while this coroutine is
    // still suspended. A failed link ends in the log and does not affect later ones.
    try {
        QCoro::Task<> handling = handler->handle(std::move(link));
        co_await std::move(handling);
    } catch (const std::exception&) {
        logCaught(kTag, failureMessage);
    }
}

} // namespace

AppShell::AppShell(AppShellServices services, AppShellSeams seams, QWidget* parent)
    : QWidget(parent)
    , services_(checked(std::move(services)))
    , seams_(std::move(seams))
    , startupReady_(new StartupReady(this))
    , links_(new SchemeLinkHandler(*services_.repository, *this, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Keeps the layout from imposing its content's minimum size, so the shell can shrink far
    // enough to reach the phone layout.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    StartupWiring wiring =
        StartupWiring::forLibrary(*services_.repository, services_.preferences, seams_.attachThoughtsBadge);
    startDetached(runStartupWiring(std::move(wiring), startupReady_), kTag);

    connect(services_.themes, &Notifier::changed, this, &AppShell::syncWindowBrightness);
    // The signal covers later theme changes only, so the current one is applied here.
    syncWindowBrightness();

    services_.inbox->init();
    services_.inbox->startClipboardWatch();
}

AppShell::~AppShell()
{
    // The source is not owned and may outlive the shell, so it must not keep pointing at it.
    // Nothing is undone if the shell was never registered.
    if (listening_ && services_.links)
        services_.links->setListener(nullptr);
}

void AppShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Clips show their pages, and a login, in the shell's window.
    if (services_.clipper)
        services_.clipper->setHostContext(window());
    // Done on every show, since the width may have changed while hidden; an unchanged mode returns
    // at once.
    applyLayout(desktopLayoutModeForWidth(width()));
    if (shownOnce_)
        return;
    // From here on resizes may switch the layout, and showing the shell again does not start the
    // links a second time.
    shownOnce_ = true;
    // After the first frame, so a link finds the layout already mounted.
    QTimer::singleShot(0, this, &AppShell::startLinks);
}

void AppShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Sizes that arrive before the first show are passed over, so no layout is built for a width
    // that may not last.
    if (shownOnce_)
        applyLayout(desktopLayoutModeForWidth(event->size().width()));
}

void AppShell::applyLayout(DesktopLayoutMode mode)
{
    if (mode_ == mode)
        return;
    // Set before anything is built, so a nested call with the same mode returns early.
    mode_ = mode;
    UnifiedLog::info(kTag, u"layout "_s + layoutName(mode) + u" at width "_s + QString::number(width()));
    if (mode == DesktopLayoutMode::CompactMobile) {
        // The reading must be taken out before the workspace is deleted. On the first layout there
        // is no workspace, and so nothing to carry over.
        const std::optional<OpenReading> reading = workspace_ ? desktopReading(*workspace_) : std::nullopt;
        delete workspace_;
        if (!compact_) {
            if (services_.makePhoneShell)
                compact_ = services_.makePhoneShell(startupReady_, this);
            else
                compact_ = new PaperPlaceholderView(this);
            layout()->addWidget(compact_);
        }
        // A rebuilt phone shell goes back to the remembered tab: leaving on tab 2 stores 2, and
        // coming back shows tab 2. The plain placeholder has no tabs and is skipped.
        if (PhoneTabShell* phone = phoneShell())
            phone->showTab(phoneTab_);
        if (reading && seams_.openArticleReader)
            seams_.openArticleReader(this, reading->article, reading->position);
        return;
    }
    if (workspace_) {
        // One workspace across two and three panes, so its section, selection and article stay.
        workspace_->setLayoutMode(mode);
        return;
    }
    // Tab and reading are both saved before the phone view is deleted, as the new workspace cannot
    // recover them.
    std::optional<OpenReading> reading;
    if (compact_) {
        if (PhoneTabShell* phone = phoneShell())
            phoneTab_ = phone->currentTab();
        reading = takePhoneReading(window());
        delete compact_;
    }
    workspace_ = services_.makeWorkspace(startupReady_, mode, this);
    layout()->addWidget(workspace_);
    // Reopened only once the workspace is in the layout, by id and at the saved position.
    if (reading)
        workspace_->openArticleById(reading->article.id, reading->position);
}

void AppShell::syncWindowBrightness()
{
    if (seams_.applyWindowBrightness)
        seams_.applyWindowBrightness(services_.themes->current() == PaperTheme::night);
}

void AppShell::startLinks()
{
    if (!services_.links)
        return;
    // Registered before the launch link is read, so links that arrive from now on have a receiver.
    services_.links->setListener(this);
    listening_ = true;
    const QString launchLink = services_.links->launchLink();
    if (launchLink.isEmpty() || initialLinkHandled_)
        return;
    // Marked before the link runs, so the launch link is carried out at most once.
    initialLinkHandled_ = true;
    handleLink(launchLink, u"scheme initial link"_s);
}

void AppShell::handleLink(const QString& link, const QString& failureMessage)
{
    startDetached(carryOut(links_, link, failureMessage), kTag);
}

void AppShell::onIncomingLink(const QString& link)
{
    handleLink(link, u"scheme link stream"_s);
}

void AppShell::onIncomingLinkError(const QString& reason)
{
    UnifiedLog::error(kTag, u"scheme link stream"_s, LogError{u"IncomingLinkError"_s, reason});
}

void AppShell::notServedYet(const QString& command)
{
    UnifiedLog::warn(kTag, u"scheme link not served in this layout yet: "_s + command);
    showLinkToast(u"暂不支持的Lumora链接："_s + command);
}

void AppShell::showHome()
{
    // Both desktop layouts show the library already.
    if (PhoneTabShell* phone = phoneShell())
        phone->showLibraryTab();
}

void AppShell::openSearch(const QString& keyword)
{
    // The order matters: a mounted workspace searches in place, and the seam serves only the
    // layout without one.
    if (workspace_)
        workspace_->focusSearch(keyword);
    else if (seams_.openArticleSearch)
        seams_.openArticleSearch(this, keyword);
    else
        notServedYet(u"search"_s);
}

void AppShell::openArticle(const Article& article)
{
    // Without a workspace the reader is given no position, unlike a change of layout, which passes
    // the saved one.
    if (workspace_)
        workspace_->openArticle(article);
    else if (seams_.openArticleReader)
        seams_.openArticleReader(this, article, std::nullopt);
    else
        notServedYet(u"article"_s);
}

void AppShell::openAddSheet(const AddSheetRequest& request)
{
    // Brings the library forward first, so the sheet opens over it; the desktop layouts have no
    // phone shell and skip this.
    if (PhoneTabShell* phone = phoneShell())
        phone->showLibraryTab();
    if (seams_.openAddSheet) {
        // Stays empty unless the request asks to open the article, so the sheet can tell the two
        // cases apart.
        std::function<void(const Article&)> openSaved;
        if (request.openAfterSave) {
            // The sheet may call this long after the request; the guarded pointer makes it do
            // nothing once the shell is gone.
            openSaved = [self = QPointer<AppShell>(this)](const Article& article) {
                if (self)
                    self->openArticle(article);
            };
        }
        seams_.openAddSheet(this, request, std::move(openSaved));
        return;
    }
    // Never saved unseen: until the sheet exists the link is only shown, and like the log the
    // notice never shows a password or token the link carries.
    const QString shown = request.url.isEmpty() ? QString() : ParseService::urlForLog(request.url);
    UnifiedLog::info(kTag, u"add link waiting for the add sheet: "_s + shown);
    // With no address to show, the notice names just the command.
    showLinkToast(shown.isEmpty() ? u"暂不支持的Lumora链接：add"_s : u"收到待添加的链接："_s + shown);
}

void AppShell::showLinkToast(const QString& text)
{
    services_.toast->show(this, text);
}
