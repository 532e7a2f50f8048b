#pragma once

#include "account/src/ui/hover_button.h"

#include <QColor>
#include <QIcon>

// A button of the sheet kit, painted by itself so the app's style sheet cannot change it: a
// filled, outlined or text button with rounded corners, hover and press layers and the disabled
// look of the toolkit.
class VaskButton : public HoverButton {
    Q_OBJECT

public:
    enum class Kind { Filled, Outlined, Text };

    // `content` is the label's colour (and the border of an outlined button); `fill` the
    // background of a filled one; `disabledBase` the colour the disabled look is made of.
    VaskButton(const QString& label, Kind kind, QColor content, QColor fill, QColor disabledBase,
               QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    QColor contentColor() const { return content_; }
    QColor fillColor() const { return fill_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    QColor content_;
    QColor fill_;
    QColor disabledBase_;
};

// The header's close button: a 20 px cross in a 40 px round target.
class VaskCloseButton : public HoverButton {
    Q_OBJECT

public:
    explicit VaskCloseButton(QColor color, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// `icon` drawn in one colour at `size`.
QPixmap vaskTintedIcon(const QIcon& icon, const QColor& color, int size, qreal devicePixelRatio);
