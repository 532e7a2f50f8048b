#pragma once

#include <QColor>
#include <QFont>
#include <QScrollArea>

class QLayout;
class QVBoxLayout;

// Lines of text, each after a dimmed "•", in a frameless scroll area that lets the sheet's colour
// through: the changes of a version in the update and changelog sheets.
class VaskBulletList : public QScrollArea {
    Q_OBJECT

public:
    VaskBulletList(QFont font, QColor ink, QColor bullet, QWidget* parent = nullptr);

    void addLine(const QString& text);
    // A line without a bullet.
    void addParagraph(const QString& text);
    // Anything else (a section heading) between the lines.
    void addRow(QLayout* row, int spacingBefore = 0);

private:
    QVBoxLayout* column_;
    QFont font_;
    QColor ink_;
    QColor bullet_;
};

// `base` at `pixels` high, in `weight`, with `letterSpacing` extra pixels between letters.
QFont vaskPixelFont(QFont base, int pixels, QFont::Weight weight = QFont::Normal, qreal letterSpacing = 0);
// A one-pixel line across its parent.
QWidget* vaskDivider(const QColor& color, QWidget* parent);
