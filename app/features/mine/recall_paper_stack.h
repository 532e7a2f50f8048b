#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class PaperThemeController;
class QVariantAnimation;

// One sheet of paper: a soft shadow, the fill and a hairline outline, rounded by 3. The picture is
// kept until the size, the theme or the colour changes.
class RecallPaperSheet {
public:
    void paint(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& border);

private:
    QPixmap cache_;
    QSize size_;
    QColor fill_;
    QColor border_;
};

// The three blank sheets behind the recall card, each turned a little about its top-left corner,
// and the card on top. A new card replaces the old over 280 ms: it fades in growing from 97 %, the
// old one fades out moving up.
class RecallPaperStack final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSwapMs = 280;

    RecallPaperStack(PaperThemeController& theme, QWidget* parent = nullptr);

    // The stack takes the card; the previous one goes with the swap.
    void setCard(QWidget* card, bool animated);
    QWidget* card() const { return card_; }
    bool swapRunning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect cardRect() const;

    PaperThemeController& theme_;
    QPointer<QWidget> card_;
    QPixmap outgoing_;
    QPixmap incoming_;
    double progress_ = 1.0;
    QVariantAnimation* swap_ = nullptr;
    RecallPaperSheet sheets_[3];
    RecallPaperSheet cardSheet_;
};

// Whether the sheets take the dark tints: the page colour's relative luminance is below 0.2.
bool recallDarkPage(const QColor& page);
