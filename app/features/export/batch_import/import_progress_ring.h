#pragma once

#include <QColor>
#include <QWidget>

class ProgressSpinner;

// The import's ring, 88 by 88 with a stroke of 5: done / total with the percentage in its centre;
// at 0 it spins without a value.
class ImportProgressRing : public QWidget {
    Q_OBJECT

public:
    explicit ImportProgressRing(QWidget* parent = nullptr);

    void setColors(const QColor& accent, const QColor& track, const QColor& text);
    void setProgress(int done, int total);
    double value() const { return value_; }
    QString percentText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double value_ = 0.0;
    QColor accent_;
    QColor track_;
    QColor text_;
    ProgressSpinner* spinner_ = nullptr;
};
