#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

// Text of the sheet kit, painted in its own font and colour whatever the app's style sheet says,
// wrapped to the width it gets and cut with an ellipsis after `maxLines` lines (0: no limit).
class VaskText : public QWidget {
    Q_OBJECT

public:
    VaskText(QString text, QFont font, QColor color, int maxLines = 0, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void setColor(const QColor& color);
    int maxLines() const { return maxLines_; }
    // The lines shown at `width`, the last one with its ellipsis when the text is cut.
    QStringList linesAt(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    QColor color_;
    int maxLines_;
};
