#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

// One line of text painted in its own font and colour, whatever the app's style sheet says; mouse
// events pass through it.
class PaintedText final : public QWidget {
public:
    // How the text meets its width: asking for the text's width, or taking any width and cutting the
    // text with an ellipsis (the height then fixed to the font's).
    enum class Fit { Natural, Elide };

    PaintedText(QString text, QFont font, QColor color, Qt::Alignment alignment, Fit fit,
                QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QFont font_;
    QColor color_;
    Qt::Alignment alignment_;
    Fit fit_;
};
