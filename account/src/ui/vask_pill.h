#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <QWidget>

// A small rounded label painted by itself so no style sheet of the app reaches it:
// the update sheet's chip, a campaign's pill.
class VaskPill : public QWidget {
    Q_OBJECT

public:
    VaskPill(QString text, QColor ink, QColor fill, QFont font, QSize padding, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor ink_;
    QColor fill_;
    QSize padding_;
};
