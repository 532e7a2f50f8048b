#pragma once

#include "account/src/ui/hover_button.h"
#include "account/src/ui/screens/about_glyphs.h"
#include "account/src/ui/vask_text.h"

#include <QColor>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QNetworkAccessManager;
class QVBoxLayout;
class QVariantAnimation;
struct AppRecommend;

// The colour a text of the about and feedback screens takes from the window it stands in.
enum class AboutInk { Strong, Secondary, Tertiary, Primary, Accent };

QColor aboutInkColor(AboutInk ink, const QWidget* widget);
// The body font of the account screens at `pixels`.
QFont aboutFont(int pixels, QFont::Weight weight = QFont::Normal);

// Text that takes its ink again when shown and whenever its palette changes (a theme switch).
class AboutText : public VaskText {
    Q_OBJECT

public:
    AboutText(QString text, int pixels, AboutInk ink, int maxLines = 0, QFont::Weight weight = QFont::Normal,
              QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    AboutInk ink_;
};

// One glyph, 20 px, in an ink of the window.
class AboutGlyphView : public QWidget {
    Q_OBJECT

public:
    AboutGlyphView(AboutGlyph glyph, AboutInk ink, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AboutGlyph glyph_;
    AboutInk ink_;
};

// A hairline between rows, starting `indent` px in from the left.
class AboutDivider : public QWidget {
    Q_OBJECT

public:
    explicit AboutDivider(int indent, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int indent_;
};

// A small ring turning in place, in the primary colour unless given one.
class AboutSpinner : public QWidget {
    Q_OBJECT

public:
    explicit AboutSpinner(int size, QColor color = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    QVariantAnimation* spin_;
};

// A rounded card in the theme's card colour with its soft border; a header line with the title
// (when given) and room for controls at its end, then the body.
class AboutCard : public QWidget {
    Q_OBJECT

public:
    explicit AboutCard(const QString& title = {}, QWidget* parent = nullptr);

    QVBoxLayout* body() const { return body_; }
    // Puts `control` at the end of the header line.
    void addHeaderControl(QWidget* control);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* header_;
    QVBoxLayout* body_;
};

// A row of a card: a glyph, the title over a smaller subtitle, and a chevron that a small ring
// takes the place of while the row is busy (the row is then disabled).
class AboutRow : public HoverButton {
    Q_OBJECT

public:
    AboutRow(AboutGlyph glyph, const QString& title, const QString& subtitle, bool accentIcon = false,
             QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    bool isBusy() const { return busy_ != nullptr; }
    void setBusy(bool busy);

    QSize sizeHint() const override { return {320, 58}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AboutGlyph glyph_;
    QString title_;
    QString subtitle_;
    bool accentIcon_;
    AboutSpinner* busy_ = nullptr;
};

// A cell of the "关注我" card: a coloured disc with one white character, a title and a subtitle.
class AboutContactCell : public HoverButton {
    Q_OBJECT

public:
    AboutContactCell(const QString& mark, QColor disc, const QString& title, const QString& subtitle,
                     QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    QSize sizeHint() const override { return {200, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString mark_;
    QColor disc_;
    QString title_;
    QString subtitle_;
};

// One of the maker's other apps: a chip of the strip (`compact`) or a row of the list. The icon
// is loaded only from an http or https address; the placeholder stands in meanwhile and after a
// failure.
class AboutAppEntry : public HoverButton {
    Q_OBJECT

public:
    AboutAppEntry(QNetworkAccessManager& network, const AppRecommend& app, bool compact,
                  QWidget* parent = nullptr);

    QWidget* icon() const { return icon_; }
    const QString& link() const { return link_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* icon_;
    QString link_;
    bool compact_;
};

// The stand-in of an app's icon: a neutral tile with a generic apps glyph.
void drawAppIconPlaceholder(QPainter& painter, const QRectF& box, const QWidget* context);
