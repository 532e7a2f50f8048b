#pragma once

#include "account/src/ui/vask_action.h"
#include "account/src/ui/vask_sheet.h"

#include <QCoro/QCoroTask>
#include <QSizeF>
#include <any>
#include <optional>

class QWidget;

// How a sheet opens.
struct VaskSheetOptions {
    std::optional<QString> title = std::nullopt;
    std::optional<QString> subtitle = std::nullopt;
    QIcon titleIcon = {};
    int titleMaxLines = 2;
    // Asks for the header's close button (shown only with a title, never when forced).
    bool showClose = true;
    VaskClosable closable = VaskClosable::Dismissible;
    QList<VaskAction> actions = {};
    bool contentScrolls = true;
    // The sheet is at most this share of the window's height.
    double maxHeightRatio = 0.86;
    // Used in place of maxHeightRatio for the cap; the dialog takes no minimum height from it.
    std::optional<double> lockedHeightRatio = std::nullopt;
};

enum class VaskPlatform { Android, Fuchsia, IOS, Linux, MacOS, Windows };

// Whether a sheet opens as a centred dialog: always on the desktop; on phones and tablets when
// the shorter side of the screen is at least 600.
bool vaskUseCenteredDialog(VaskPlatform platform, QSizeF screen);
// For the platform this build runs on and the screen of `context`.
bool vaskUseCenteredDialog(const QWidget* context);

// Opens a sheet over the window of `context` and completes when it closes, with the value it was
// closed with; empty after a click outside, Escape or the close button.
[[nodiscard]] QCoro::Task<std::any> showVaskSheetValue(QWidget* context, VaskBodyBuilder builder,
                                                       VaskSheetOptions options = {});

// As above, with the value as a T; absent when the sheet closed without one (or with another type).
template <typename T>
[[nodiscard]] QCoro::Task<std::optional<T>> showVaskSheet(QWidget* context, VaskBodyBuilder builder,
                                                          VaskSheetOptions options = {})
{
    const std::any value = co_await showVaskSheetValue(context, std::move(builder), std::move(options));
    std::optional<T> typed;
    if (const T* held = std::any_cast<T>(&value))
        typed = *held;
    co_return typed;
}
