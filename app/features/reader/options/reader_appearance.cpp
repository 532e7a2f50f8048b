/*
 * Holds the chosen options and derives the drawn ones from the current theme on request, so
 * leaving the night theme brings the chosen skin back without restoring anything. Both a change of
 * options and a switch between light and dark rebuild the host before the page is pushed to.
 */
#include "app/features/reader/options/reader_appearance.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/providers/notifier.h"
#include "account/src/utils/preferences.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/reader/reader_host.h"

using namespace Qt::StringLiterals;

namespace {

const QString kAppearanceTag = u"Reader"_s;

} // namespace

ReaderAppearance::ReaderAppearance(ReaderHost& host, std::function<QCoro::Task<>()> pushToPage)
    : host_(host)
    , pushToPage_(std::move(pushToPage))
{
    appWasDark_ = appIsDark();
    connect(host_.services().theme, &Notifier::changed, this, &ReaderAppearance::themeChanged);
}

ReaderAppearance::~ReaderAppearance() = default;

bool ReaderAppearance::appIsDark() const
{
    return isDarkPaperTheme(host_.services().theme->current());
}

ReaderOptions ReaderAppearance::effective() const
{
    return resolveReaderOptions(options_, host_.services().theme->current());
}

QCoro::Task<> ReaderAppearance::load()
{
    QCoro::Task<ReaderOptions> loading = ReaderOptions::loadFromPrefs(*host_.services().preferences);
    ReaderOptions stored = co_await boundTo(this, std::move(loading));
    // The screen may have begun closing during the wait; the options then stay as they were.
    if (host_.closing())
        co_return;
    options_ = std::move(stored);
}

QCoro::Task<> ReaderAppearance::apply(ReaderOptions requested)
{
    options_ = acceptReaderOptionsChange(options_, requested, host_.services().theme->current());
    host_.rebuild();
    // The save works on its own copy, so later changes to options_ do not affect it.
    startDetached(options_.saveToPrefs(*host_.services().preferences), kAppearanceTag);
    QCoro::Task<> pushing = pushToPage_();
    co_await std::move(pushing);
}

void ReaderAppearance::useSystemFont()
{
    options_ = options_.copyWith({.fontFamily = ReaderFontFamily::system});
}

void ReaderAppearance::themeChanged()
{
    const bool dark = appIsDark();
    // Only the step between light and dark matters; a change from one light theme to another ends
    // here.
    if (dark == appWasDark_)
        return;
    appWasDark_ = dark;
    host_.rebuild();
    startDetached(pushToPage_(), kAppearanceTag);
}
