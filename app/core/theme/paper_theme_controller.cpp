/*
 * Holds the theme in force and the last light one in memory and mirrors both to the preferences.
 * init() reads them back without suspending; later changes go through setTheme(),
 * toggleNightMode() included.
 */
#include "app/core/theme/paper_theme_controller.h"

#include "account/src/log/unified_log.h"
#include "account/src/utils/preferences.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"PaperThemeController"_s;

QString describe(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

PaperThemeController::PaperThemeController(Preferences& preferences, QObject* parent)
    : Notifier(parent)
    , preferences_(preferences)
{}

QCoro::Task<> PaperThemeController::init()
{
    load();
    co_return;
}

void PaperThemeController::load()
{
    try {
        if (const auto stored = preferences_.getInt(kLastLightThemeIndexKey)) {
            const std::optional<PaperTheme> theme = paperThemeAt(*stored);
            // A stored `night` is refused here, as toggling out of night would then lead back to
            // night.
            if (theme && !isDarkPaperTheme(*theme))
                lastLight_ = *theme;
        }
        const auto stored = preferences_.getInt(kThemeIndexKey);
        const std::optional<PaperTheme> theme = stored ? paperThemeAt(*stored) : std::nullopt;
        if (!theme)
            return;
        current_ = *theme;
        // A light theme in force overrides the separately stored one: with 2 as the current index
        // and 1 as the last light one, lastLight_ ends as 2.
        if (!isDarkPaperTheme(*theme))
            lastLight_ = *theme;
        Q_EMIT changed();
    } catch (const std::exception& error) {
        UnifiedLog::warn(kTag, u"load paper theme failed: "_s + describe(error));
    }
}

void PaperThemeController::setTheme(PaperTheme theme)
{
    if (theme == current_)
        return;
    current_ = theme;
    // Updated before the signal, so listeners see both values already in step. Going to `night`
    // leaves it alone, which is what lets the toggle return.
    if (!isDarkPaperTheme(theme))
        lastLight_ = theme;
    Q_EMIT changed();
    store(theme);
}

void PaperThemeController::toggleNightMode()
{
    setTheme(isDarkPaperTheme(current_) ? lastLight_ : PaperTheme::night);
}

void PaperThemeController::store(PaperTheme theme)
{
    try {
        preferences_.setInt(kThemeIndexKey, paperThemeIndex(theme));
        if (!isDarkPaperTheme(theme))
            preferences_.setInt(kLastLightThemeIndexKey, paperThemeIndex(theme));
    } catch (const std::exception& error) {
        UnifiedLog::warn(kTag, u"store paper theme failed: "_s + describe(error));
    }
}
