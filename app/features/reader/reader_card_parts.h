#pragma once

#include "app/features/reader/reader_glyphs.h"
#include "app/ui/line_icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>
#include <variant>

class QLabel;

// Small pieces of the reader's pages and sheets: icon buttons and rounded cards in the skin.

// An icon alone (with a tooltip) or an icon beside a label, in one colour; a press runs `run`.
class ReaderCardButton final : public QAbstractButton {
    Q_OBJECT
public:
    using Icon = std::variant<LineIcon, ReaderGlyph>;

    ReaderCardButton(Icon icon, QString label, QString tooltip, QColor color, int iconSize,
                     std::function<void()> run, QWidget* parent = nullptr);
    // A new icon, label and colour; `filled` draws the icon's solid variant where it has one.
    void setLook(Icon icon, const QString& label, QColor color, bool filled = false);
    // Draws the icon above the label, centred (the action rows).
    void setStacked(bool stacked);
    // Draws a rounded outline in the button's colour (the sheet's paired buttons).
    void setOutlined(bool outlined);
    QColor color() const { return color_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Icon icon_;
    QColor color_;
    int iconSize_;
    bool filled_ = false;
    bool stacked_ = false;
    bool outlined_ = false;
    bool hovered_ = false;
};

// A rounded box in one fill, with an optional bar of colour at its left; a press anywhere not
// taken by a child button runs `onTap`.
class ReaderCardFrame final : public QWidget {
    Q_OBJECT
public:
    ReaderCardFrame(QColor fill, std::optional<QColor> bar, QWidget* parent = nullptr);
    void setOnTap(std::function<void()> onTap);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor fill_;
    std::optional<QColor> bar_;
    std::function<void()> onTap_;
    bool pressed_ = false;
};

// `label` as the cards show text: plain, in `font` and `color`, letting the mouse through to the card.
QLabel* styledCardLabel(QLabel* label, const QFont& font, const QColor& color);

// The skin's ink at `alpha` (0..1).
QColor readerInkAt(QColor ink, double alpha);
// The font of the reader's cards, sheets and dialogs: the default family at `pixels`.
QFont readerCardFont(int pixels, QFont::Weight weight = QFont::Normal);
