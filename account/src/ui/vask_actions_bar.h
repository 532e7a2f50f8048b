#pragma once

#include "account/src/ui/vask_action.h"
#include "account/src/ui/vask_style.h"

#include <QList>
#include <QWidget>

class VaskButton;

// The buttons of a sheet, placed by their styles: one main row (the first dangerOutline, every
// outline, the first primary, sharing the width), below it the first dangerFilled across the
// whole width, and below that the secondary actions as centred text buttons. Further actions of
// the styles shown once are left out.
class VaskActionsBar : public QWidget {
    Q_OBJECT

public:
    VaskActionsBar(VaskSheetScope& scope, const QList<VaskAction>& actions, const VaskStyle& style,
                   QWidget* parent = nullptr);

    // Left to right; empty without a main row.
    const QList<VaskButton*>& mainRow() const { return mainRow_; }
    VaskButton* dangerButton() const { return danger_; }
    const QList<VaskButton*>& secondaryButtons() const { return secondary_; }

private:
    VaskButton* makeButton(const VaskAction& action, const VaskStyle& style);

    VaskSheetScope& scope_;
    QList<VaskButton*> mainRow_;
    VaskButton* danger_ = nullptr;
    QList<VaskButton*> secondary_;
};
