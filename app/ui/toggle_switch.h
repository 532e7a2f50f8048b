#pragma once

#include "account/src/ui/hover_button.h"

#include <QColor>

// An on/off switch: a rounded track with a round thumb that stands right and takes the accent
// when on. Clicking or Space flips it; `toggled` tells the new state.
class ToggleSwitch : public HoverButton {
    Q_OBJECT

public:
    // `accent` colours the track and thumb when on; `dark` picks the off track for a dark surface.
    ToggleSwitch(QColor accent, bool dark, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {44, 26}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor accent_;
    bool dark_;
};
