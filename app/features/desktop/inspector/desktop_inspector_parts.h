#pragma once

#include "app/core/theme/paper_theme.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

class QLabel;

// The colours the inspector paints with: the paper theme's roles and the two the app theme
// derives (labels on accent fills, errors).
struct InspectorLook {
    PaperThemeData paper;
    QColor onPrimary;
    QColor error;
};
InspectorLook inspectorLook(PaperTheme theme);

// A rounded box on `fill` with an optional border.
QFrame* inspectorBox(const QString& name, const QColor& fill, const QColor& border, int radius,
                     QWidget* parent = nullptr);
// A wrapping label at a pixel size, weight and colour.
QLabel* inspectorLabel(const QString& text, double pixelSize, QFont::Weight weight, const QColor& color,
                       QWidget* parent = nullptr);
// The CSS text of a colour with its alpha.
QString inspectorCss(const QColor& color);

// A tab of the header: accent tint and accent text when selected, muted text otherwise.
class InspectorTabPill final : public QAbstractButton {
    Q_OBJECT
public:
    explicit InspectorTabPill(const QString& text, QWidget* parent = nullptr);
    void setLook(const InspectorLook& look);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InspectorLook look_;
};

// A quoted passage behind an accent bar, cut after `maxLines` lines with an ellipsis; a click
// emits `clicked`.
class InspectorQuote final : public QWidget {
    Q_OBJECT
public:
    InspectorQuote(QString text, int maxLines, double pixelSize, double lineHeight,
                   QWidget* parent = nullptr);
    void setColors(const QColor& bar, const QColor& text);
    const QString& text() const { return text_; }
    // The lines as drawn at the current width; the last carries the ellipsis when cut.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList linesFor(int width) const;
    int lineStep() const;

    QString text_;
    int maxLines_;
    double lineHeight_;
    QColor bar_;
    QColor color_;
};
