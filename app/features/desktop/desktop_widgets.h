#pragma once

#include "account/src/ui/hover_button.h"
#include "app/ui/line_icons.h"

#include <QColor>
#include <QWidget>
#include <functional>

class QVariantAnimation;

// A colour that glides to each new target over a fixed time and asks for a repaint on the way.
class DesktopColorFade : public QObject {
    Q_OBJECT
public:
    DesktopColorFade(QWidget* owner, int durationMs);

    QColor current() const { return current_; }
    // The first target is taken at once; later ones are faded to.
    void setTarget(const QColor& target);

private:
    QWidget* owner_;
    QVariantAnimation* animation_;
    QColor current_;
    QColor target_;
    bool hasTarget_ = false;
};

// A small round button that shows one line icon; a soft fill marks hover and press.
class DesktopIconButton : public HoverButton {
    Q_OBJECT
public:
    DesktopIconButton(LineIcon icon, int iconSize, QWidget* parent = nullptr);

    LineIcon icon() const { return icon_; }
    void setIcon(LineIcon icon);
    void setColors(const QColor& icon, const QColor& hover);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LineIcon icon_;
    int iconSize_;
    QColor iconColor_;
    QColor hoverColor_;
};

// The name the sidebar's brand and the empty reader's tile show.
inline const QString kDesktopProductName = QStringLiteral("Lumora");

// The colour with its alpha multiplied by `opacity`.
QColor desktopWithOpacity(QColor color, double opacity);
// The application's font at a pixel size and weight.
QFont desktopFont(double pixelSize, QFont::Weight weight = QFont::Normal);
// When the focus of the window lies in `leaving` or below it, moves it to the nearest ancestor of
// `leaving` that takes focus: a deleted focus widget leaves the window without one, and then no
// shortcut of the workspace fires until something is clicked.
void desktopHandFocusUp(QWidget* leaving);
