#pragma once

class QAbstractButton;
class QWidget;

// Ctrl+Enter in `field`, a text where Enter starts a new line, presses `button` while it is
// enabled: the keyboard's way to publish what was typed.
void pressOnCtrlEnter(QWidget* field, QAbstractButton* button);
