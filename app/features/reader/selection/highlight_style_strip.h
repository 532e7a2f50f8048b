#pragma once

#include "app/features/library/annotation_enums.h"

#include <QColor>
#include <QWidget>
#include <functional>

class QPainter;

// The colour of a highlight colour's dot; the same on every background.
QColor highlightDotColor(HighlightColor color);

// The wavy underline of the wavy type's glyph: quadratic waves 3.2 wide and 1.4 high along the
// middle of `area`, first up, then alternately down and up.
class WavyLinePainter {
public:
    explicit WavyLinePainter(QColor color)
        : color_(color)
    {}
    void paint(QPainter& painter, const QRectF& area) const;
    bool shouldRepaint(const WavyLinePainter& old) const { return old.color_ != color_; }

private:
    QColor color_;
};

// The one row in which a highlight's style is picked: the three types (marker, straight, wavy), a
// thin divider, then the five colours. It stores nothing: it marks the selected type and colour
// and reports every tap, also of what is already selected (its owner decides what that means).
class HighlightStyleStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;

    HighlightStyleStrip(HighlightType selectedType, HighlightColor selectedColor, QColor accent,
                        QWidget* parent = nullptr);

    void setSelection(HighlightType type, HighlightColor color);
    void setAccent(QColor accent);
    HighlightType selectedType() const { return type_; }
    HighlightColor selectedColor() const { return color_; }
    QColor accent() const { return accent_; }

    // The cell of a type or colour, for taps in tests and screenshots.
    QWidget* typeButton(HighlightType type) const;
    QWidget* colorDot(HighlightColor color) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void typeSelected(HighlightType type);
    void colorSelected(HighlightColor color);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutCells();

    HighlightType type_;
    HighlightColor color_;
    QColor accent_;
    QList<QWidget*> typeButtons_;
    QList<QWidget*> colorDots_;
};
