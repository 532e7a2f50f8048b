#pragma once

#include "account/src/ui/hover_button.h"

// The end of the code field: the seconds left followed by "s" in grey while counting (not
// clickable), the text button "重发" in the primary colour at 0.
class ResendControl : public HoverButton {
    Q_OBJECT

public:
    explicit ResendControl(QWidget* parent = nullptr);

    void setSecondsLeft(int seconds);
    int secondsLeft() const { return seconds_; }

    QSize sizeHint() const override { return {56, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int seconds_ = 0;
};
