/*
 * Opens a sheet as a centred dialog straight from its constructor. The content is set before
 * open(), because the host can only place its panel once there is a sheet to measure.
 */
#include "account/src/ui/vask_sheet_overlay.h"

#include "account/src/ui/vask_modal_guard.h"

VaskSheetOverlay::VaskSheetOverlay(QWidget* window, VaskSheetContent content, const VaskBodyBuilder& body,
                                   VaskClosable closable, double heightRatio)
    : VaskSheetHost(window, VaskStyle::of(window), closable,
                    {.centred = true,
                     .maxWidth = kMaxWidth,
                     .sideMargin = kMargin,
                     .radius = kRadius,
                     .maxHeightRatio = heightRatio})
{
    setContent(std::move(content), body);
    open();
}

VaskSheetOverlay* VaskSheetOverlay::topmost(const QWidget* window)
{
    const QList<VaskSheetHost*> over = VaskModalGuard::openOver(window);
    // Goes from the last opened host to the first, and the cast skips hosts of other classes.
    for (auto host = over.rbegin(); host != over.rend(); ++host) {
        if (auto* overlay = qobject_cast<VaskSheetOverlay*>(*host))
            return overlay;
    }
    return nullptr;
}
