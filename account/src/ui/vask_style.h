#pragma once

#include "account/src/config/tovani_account_theme.h"

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

// The colours and type of the sheet kit, from the account theme and the brightness of the window
// the sheet opens over.
struct VaskStyle {
    bool dark = false;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor primary;
    QColor onPrimary;
    QColor error;
    QColor onError;
    QColor barrier;

    // Large title, large body, small body and button label: the sheet's text styles; `body` is
    // what the caller's body inherits.
    QFont titleLarge() const;
    QFont bodyLarge() const;
    QFont body() const;
    QFont bodySmall() const;
    QFont label() const;
    // Surface and on-surface colours for the widgets of a sheet's body.
    QPalette palette(QPalette base) const;

    // The account theme of the launched library (this app's theme before the launch), for the
    // brightness of `context`'s palette.
    static VaskStyle of(const QWidget* context);
    static VaskStyle from(const TovaniAccountTheme& theme, bool dark);
};

// The account theme of the launched library, or this app's theme before the launch.
TovaniAccountTheme vaskAccountTheme();

// `color` at `opacity` (0..1) of its own alpha.
QColor vaskFaded(QColor color, double opacity);
