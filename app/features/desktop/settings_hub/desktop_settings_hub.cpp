/*
 * Builds the modal settings frame: the rail on the left and, on the right, a bar with the close
 * button over a page stack that is replaced whenever another section is shown. Switching sections,
 * popping pages and closing all go through leaveShownPageThen, which asks the page on top and runs
 * the requested step only if it agrees. The asking_ flag and the overlay's closing() state keep
 * such requests from overlapping. showDesktopSettingsHub is the way in: it checks the services,
 * opens the hub and waits for its answer.
 */
#include "app/features/desktop/settings_hub/desktop_settings_hub.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/desktop_page_stack.h"
#include "app/features/desktop/desktop_widgets.h"
#include "app/features/desktop/settings_hub/desktop_settings_panes.h"
#include "app/features/desktop/settings_hub/desktop_settings_rail.h"
#include "app/ui/coming_soon_pane.h"
#include "app/ui/page_leave_guard.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kHubTag = u"DesktopSettings"_s;
constexpr int kHubBarHeight = 36;

DesktopModalLook settingsHubLook()
{
    return {.barrierLight = 0.34,
            .barrierDark = 0.54,
            .darkFillIsPage = true,
            .borderAlpha = 0.95,
            .shadowLight = 0.18,
            .shadowDark = 0.5,
            .shadowBlur = 36,
            .shadowOffset = 14};
}

} // namespace

// The checks run in order, so the exception names the first missing part. The sessions and the
// screens are not checked because the rail and buildPane have fallbacks for them.
void DesktopSettingsHubServices::check() const
{
    const auto require = [](bool given, const char* part) {
        if (!given)
            throw std::invalid_argument(std::string("the settings hub needs its ") + part);
    };
    require(theme != nullptr, "paper theme");
    require(settings != nullptr, "settings controller");
    require(ai != nullptr, "AI service");
    require(toast != nullptr, "toast");
    require(bool(cacheFolder), "cache folder");
}

// A window of 800 × 605 gives 752 × 520 (605 × 0.86 = 520.3, cut to 520); one of 1400 × 900
// reaches the caps and gives 860 × 640.
QSize desktopSettingsHubSize(QSize window)
{
    const int width = std::min(860, std::clamp(window.width() - 48, 520, 960));
    const int height = std::min(640, std::clamp(int(window.height() * 0.86), 440, 760));
    return {width, height};
}

// The base is initialised before services_, so the theme is read before the struct is moved. It is
// dereferenced here, so the services must have been checked already.
DesktopSettingsHub::DesktopSettingsHub(QWidget* window, DesktopSettingsHubServices services)
    : DesktopModalOverlay(window, *services.theme, settingsHubLook())
    , services_(std::move(services))
{
    setObjectName(u"desktopSettingsHub"_s);
    setAccessibleName(u"关闭设置中心"_s);

    auto* row = new QHBoxLayout(frame());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    rail_ = new DesktopSettingsRail(services_);
    connect(rail_, &DesktopSettingsRail::chosen, this, &DesktopSettingsHub::selectSection);
    row->addWidget(rail_);

    auto* right = new QWidget;
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget;
    bar->setFixedHeight(kHubBarHeight);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 4, 8, 0);
    barRow->addStretch(1);
    auto* close = new QToolButton;
    close->setObjectName(u"desktop_settings_close_button"_s);
    close->setAutoRaise(true);
    close->setToolTip(u"关闭 (Esc)"_s);
    close->setAccessibleName(u"关闭 (Esc)"_s);
    close->setIconSize({18, 18});
    close->setMinimumSize(28, 28);
    close->setCursor(Qt::PointingHandCursor);
    // Clicking the button leaves the keyboard focus where it was.
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, &DesktopSettingsHub::requestClose);
    closeButton_ = close;
    barRow->addWidget(close);
    column->addWidget(bar);
    paneArea_ = new QVBoxLayout;
    paneArea_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(paneArea_, 1);
    row->addWidget(right, 1);

    // showSection needs paneArea_ and rail_, and applyTheme needs closeButton_, so both wait until
    // the widgets exist.
    showSection(DesktopSettingsSection::appearance);
    applyTheme();
    connect(services_.theme, &Notifier::changed, this, &DesktopSettingsHub::applyTheme);
    open();
}

QSize DesktopSettingsHub::frameSizeIn(QSize window) const
{
    return desktopSettingsHubSize(window);
}

QWidget* DesktopSettingsHub::buildPane(DesktopSettingsSection section)
{
    // An empty slot and a slot that returns null end the same way, in the ComingSoonPane.
    const auto slotOrLater = [this, section](const SettingsScreenFactory& slot) -> QWidget* {
        if (QWidget* built = slot ? slot() : nullptr)
            return built;
        return new ComingSoonPane(desktopSettingsSectionText(section), desktopSettingsSectionIcon(section),
                                  *services_.theme);
    };
    switch (section) {
    case DesktopSettingsSection::appearance:
        return new DesktopAppearancePane(services_);
    case DesktopSettingsSection::cloudSync:
        return new DesktopCloudSyncPane(services_);
    case DesktopSettingsSection::aiAndAgent:
        return new DesktopAiAgentPane(services_);
    case DesktopSettingsSection::exportBackup:
        return slotOrLater(services_.screens.exportData);
    case DesktopSettingsSection::about:
        return slotOrLater(services_.screens.about);
    case DesktopSettingsSection::feedback:
        return slotOrLater(services_.screens.feedback);
    case DesktopSettingsSection::account:
        return slotOrLater(services_.screens.account);
    }
    // Reached only by a value without a case above; with no default, the compiler can warn about a
    // new enumerator.
    return nullptr;
}

void DesktopSettingsHub::showSection(DesktopSettingsSection section)
{
    // A fresh page stack: nothing opened in the previous pane survives the change.
    if (pages_ != nullptr) {
        // The focus moves off the old stack before it is hidden, since Qt would otherwise pick the
        // next focus widget itself. The deletion waits for the event loop because a handler of the
        // old page may still be running.
        desktopHandFocusUp(pages_);
        pages_->hide();
        pages_->deleteLater();
    }
    section_ = section;
    pages_ = new DesktopPageStack(buildPane(section));
    paneArea_->addWidget(pages_);
    rail_->setSelected(section);
}

void DesktopSettingsHub::selectSection(DesktopSettingsSection section)
{
    if (closing())
        return;
    if (section == section_) {
        if (!pages_->canPop())
            return;
        // One question covers the whole run: only the top page is asked, then the pages are popped
        // down to the first.
        startDetached(leaveShownPageThen([this] {
                          while (pages_->pop()) {
                          }
                      }),
                      kHubTag);
        return;
    }
    startDetached(leaveShownPageThen([this, section] { showSection(section); }), kHubTag);
}

void DesktopSettingsHub::goBack()
{
    if (closing())
        return;
    if (pages_->canPop())
        startDetached(leaveShownPageThen([this] { pages_->pop(); }), kHubTag);
    else
        requestClose();
}

void DesktopSettingsHub::requestClose()
{
    if (closing())
        return;
    startDetached(leaveShownPageThen([this] { closeFrame(); }), kHubTag);
}

// The step is taken by value so that it lives in the coroutine while the question is open.
QCoro::Task<> DesktopSettingsHub::leaveShownPageThen(std::function<void()> step)
{
    // A second request during an open question is dropped, not queued.
    if (asking_)
        co_return;
    asking_ = true;
    QCoro::Task<bool> asking = pageMayLeave(pages_->currentWidget());
    const bool mayLeave = co_await boundTo(this, std::move(asking));
    // Cleared before the step runs, so that a step may ask again. closing() is checked afresh
    // because the hub may have begun to close during the wait.
    asking_ = false;
    if (mayLeave && !closing())
        step();
}

void DesktopSettingsHub::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    // The cast relies on the constructor storing a QToolButton in closeButton_.
    static_cast<QToolButton*>(closeButton_)->setIcon(lineIcon(LineIcon::Clear, colors.muted, 18));
    update();
}

QCoro::Task<> showDesktopSettingsHub(QWidget* context, DesktopSettingsHubServices services)
{
    // This runs inside the coroutine, so the exception reaches the caller when the task is
    // awaited. It comes before the window test, so a missing service is reported even without a
    // window.
    services.check();
    QWidget* window = context != nullptr ? context->window() : nullptr;
    if (window == nullptr)
        co_return;
    UnifiedLog::behavior(u"desktop_settings_opened"_s,
                         {.input = nlohmann::ordered_json{{"section", "appearance"}}});
    auto* hub = new DesktopSettingsHub(window, std::move(services));
    // The wait only marks the end of the hub; the answer's value is not used.
    QCoro::Task<std::optional<bool>> closing = hub->answer().wait();
    co_await std::move(closing);
}
