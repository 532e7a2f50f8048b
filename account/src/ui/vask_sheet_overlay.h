#pragma once

#include "account/src/ui/vask_sheet_host.h"

// The dialog form of a sheet: the sheet in a rounded card at the centre of a barrier over the
// whole window, at most 520 wide and a share of the window's height tall.
class VaskSheetOverlay : public VaskSheetHost {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 520;
    static constexpr int kMargin = 24;
    static constexpr qreal kRadius = 20;

    VaskSheetOverlay(QWidget* window, VaskSheetContent content, const VaskBodyBuilder& body,
                     VaskClosable closable, double heightRatio);

    QWidget* card() const { return panel(); }

    // The open dialog of the kit on top of `window`, if any; a sheet of another kind opened over it
    // does not count.
    static VaskSheetOverlay* topmost(const QWidget* window);
};
