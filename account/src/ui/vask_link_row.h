#pragma once

#include "account/src/ui/vask_glyphs.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>

// How a link row is drawn.
struct VaskLinkRowLook {
    QFont font;
    QColor ink;
    QColor glyph;
    QColor marker;
    // Transparent for a row without a background.
    QColor fill = Qt::transparent;
    int height = 52;
};

// One row that opens a page outside the app: a glyph, the label and an open-in-new mark; a click
// hands its address to TovaniBrowser (an empty address does nothing).
class VaskLinkRow : public QWidget {
    Q_OBJECT

public:
    VaskLinkRow(VaskGlyph glyph, QString label, QString url, VaskLinkRowLook look, QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    const QString& url() const { return url_; }
    // What a click does in place of handing the address to the browser.
    void setOpener(std::function<void()> open) { open_ = std::move(open); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    VaskGlyph glyph_;
    QString label_;
    QString url_;
    VaskLinkRowLook look_;
    std::function<void()> open_;
};
