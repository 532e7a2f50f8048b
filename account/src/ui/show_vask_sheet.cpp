/*
 * Opens a sheet as an overlay on the window of a widget and waits for its answer. The options are
 * split into the content, which is moved into the overlay, and the closing rule and height ratio,
 * which are passed beside it. The platform test for the centred dialog stands apart:
 * showVaskSheetValue() does not call it.
 */
#include "account/src/ui/show_vask_sheet.h"

#include "account/src/ui/vask_sheet_overlay.h"

#include <QScreen>
#include <QWidget>
#include <stdexcept>

bool vaskUseCenteredDialog(VaskPlatform platform, QSizeF screen)
{
    switch (platform) {
    case VaskPlatform::Android:
    case VaskPlatform::Fuchsia:
    case VaskPlatform::IOS:
        // The shorter side makes the result independent of rotation: 390 x 844 gives false, 800 x
        // 1280 gives true in either direction.
        return qMin(screen.width(), screen.height()) >= 600;
    case VaskPlatform::Linux:
    case VaskPlatform::MacOS:
    case VaskPlatform::Windows:
        break;
    }
    return true;
}

bool vaskUseCenteredDialog(const QWidget* context)
{
#if defined(Q_OS_ANDROID)
    const VaskPlatform platform = VaskPlatform::Android;
#elif defined(Q_OS_IOS)
    const VaskPlatform platform = VaskPlatform::IOS;
#elif defined(Q_OS_MACOS)
    const VaskPlatform platform = VaskPlatform::MacOS;
#elif defined(Q_OS_WIN)
    const VaskPlatform platform = VaskPlatform::Windows;
#else
    const VaskPlatform platform = VaskPlatform::Linux;
#endif
    const QScreen* screen = context ? context->screen() : nullptr;
    // Without a screen the size is invalid, with sides of -1, which gives false on Android and
    // iOS; the desktop ignores the size.
    return vaskUseCenteredDialog(platform, screen ? QSizeF(screen->size()) : QSizeF());
}

QCoro::Task<std::any> showVaskSheetValue(QWidget* context, VaskBodyBuilder builder, VaskSheetOptions options)
{
    QWidget* window = context ? context->window() : nullptr;
    // Thrown inside a coroutine, so the caller meets it when awaiting the task, not at the call
    // itself.
    if (window == nullptr)
        throw std::invalid_argument("a sheet opens from a widget of a window");
    // Every supported platform uses the centred dialog; the bottom sheet of phones is not built.
    VaskSheetContent content{.title = std::move(options.title),
                             .subtitle = std::move(options.subtitle),
                             .titleIcon = options.titleIcon,
                             .showClose = options.showClose && options.closable != VaskClosable::Forced,
                             .actions = std::move(options.actions),
                             .contentScrolls = options.contentScrolls,
                             .titleMaxLines = options.titleMaxLines};
    // A locked ratio wins over the maximum. The ratios and `closable` are still valid here, since
    // the moves above took other members.
    const double ratio = options.lockedHeightRatio ? *options.lockedHeightRatio : options.maxHeightRatio;
    auto* overlay = new VaskSheetOverlay(window, std::move(content), builder, options.closable, ratio);
    QCoro::Task<std::optional<std::any>> answering = overlay->answer().wait();
    std::optional<std::any> answer = co_await std::move(answering);
    // A close without an answer becomes an empty std::any, which showVaskSheet() turns into an
    // absent value.
    co_return answer ? std::move(*answer) : std::any();
}
