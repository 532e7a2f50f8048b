#pragma once

#include "account/src/ui/hover_button.h"

#include <QColor>
#include <QRectF>
#include <QWidget>
#include <functional>

class QPainter;
class QVariantAnimation;

// The line icons of the account pages that the sign-in screens do not use.
enum class AccountGlyph { Refresh, Chevron, Edit, Copy, Delete, Close, ErrorMark };

// Draws `glyph` in `color`, centred in `box` (about 20 px square reads best).
void drawAccountGlyph(QPainter& painter, AccountGlyph glyph, const QRectF& box, const QColor& color);

// Whether the window around `widget` is dark (night theme).
bool accountIsDark(const QWidget* widget);

// A small ring turning in place: the account pages' sign of work in progress.
class AccountProgressRing : public QWidget {
    Q_OBJECT

public:
    AccountProgressRing(int side, QColor color, QWidget* parent = nullptr);

    void setColor(QColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    QVariantAnimation* spin_;
};

// A round icon button of a top bar or card; while busy it shows the progress ring in place of the
// icon and takes no clicks.
class AccountIconButton : public HoverButton {
    Q_OBJECT

public:
    AccountIconButton(AccountGlyph glyph, const QString& tooltip, int side, QWidget* parent = nullptr);

    void setColor(QColor color);
    // The icon's box; 20 unless set.
    void setGlyphSize(int size);
    bool isBusy() const { return busy_; }
    void setBusy(bool busy);

    QSize sizeHint() const override { return {side_, side_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AccountGlyph glyph_;
    int side_;
    int glyphSize_ = 20;
    QColor color_;
    bool busy_ = false;
    AccountProgressRing* ring_;
};

struct AccountSession;

// The name an account page shows: the nickname, else the e-mail address.
QString accountDisplayName(const AccountSession& session);
// The avatar's letter: the first character of the nickname, else of the address, upper-cased;
// "T" when both are empty.
QString accountInitial(const AccountSession& session);

// A rounded card painted by itself: a fill (or a gradient from top left to bottom right) and an
// optional thin border. With a tap action the whole card is a click target.
class AccountCard : public QWidget {
    Q_OBJECT

public:
    AccountCard(qreal radius, QWidget* parent = nullptr);

    void setFill(QColor fill, QColor border = Qt::transparent);
    void setGradient(QColor from, QColor to);
    void setOnTap(std::function<void()> onTap);
    bool isTappable() const { return bool(onTap_); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    qreal radius_;
    QColor fill_;
    QColor gradientEnd_;
    QColor border_ = Qt::transparent;
    bool gradient_ = false;
    std::function<void()> onTap_;
};
