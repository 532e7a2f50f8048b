#pragma once

#include <QString>

class QAbstractButton;

// A visible button with this text in any top-level window: the app's window or a dialog or
// sheet over it.
QAbstractButton* visibleButton(const QString& text);
