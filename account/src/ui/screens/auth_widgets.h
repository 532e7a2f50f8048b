#pragma once

#include "account/src/ui/hover_button.h"
#include "account/src/ui/vask_glyphs.h"
#include "account/src/ui/vask_text.h"

#include <QWidget>
#include <optional>

class QLineEdit;
class QVariantAnimation;

// The colour a text of the sign-in and reset screens takes from the window it stands in.
enum class AuthInk { Strong, Secondary, Error, Primary };

// Text that follows the brightness of its window: its colour is taken again when it is shown and
// whenever its palette changes (a theme switch).
class AuthText : public VaskText {
    Q_OBJECT

public:
    AuthText(QString text, QFont font, AuthInk ink, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void takeColor();

    AuthInk ink_;
};

// One input of the sign-in and reset screens: the label above a rounded box with a glyph, the
// text and optional controls at its end, and the error text under it (the box's border turns red
// while an error is shown).
class AuthField : public QWidget {
    Q_OBJECT

public:
    AuthField(const QString& label, VaskGlyph glyph, QWidget* parent = nullptr);

    QLineEdit* input() const { return input_; }
    QString text() const;
    void setText(const QString& text);
    const std::optional<QString>& error() const { return error_; }
    void setError(std::optional<QString> error);
    // Read-only fields keep their text and take no focus.
    void setEditable(bool editable);
    // Shows "•" in place of each character.
    void setConcealed(bool concealed);
    // A control at the end of the box (the eye, the resend control).
    void addTrailing(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Box;

    // The input's text colours, from the brightness of the window.
    void restyle();

    Box* box_;
    QLineEdit* input_;
    AuthText* errorText_;
    std::optional<QString> error_;
};

// The eye at the end of a password field: shows whether the text is hidden and flips it.
class AuthEyeButton : public HoverButton {
    Q_OBJECT

public:
    explicit AuthEyeButton(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The screen's full-width button: 50 high, corner radius 14, in the primary colour. While busy it
// is disabled, drawn at 40 % opacity and shows a small white ring turning in place of its label.
class AuthActionButton : public HoverButton {
    Q_OBJECT

public:
    explicit AuthActionButton(const QString& label, QWidget* parent = nullptr);

    bool isBusy() const { return busy_; }
    void setBusy(bool busy);

    QSize sizeHint() const override { return {320, 50}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool busy_ = false;
    QVariantAnimation* spin_;
};

// The top bar's control: a back arrow in a round target.
class AuthBackButton : public HoverButton {
    Q_OBJECT

public:
    explicit AuthBackButton(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The frame both screens share: a transparent top bar with the back control, the heading (26 px,
// bold) and the subheading (14 px, grey) over a centred column that scrolls when the window is low.
class AuthPage : public QWidget {
    Q_OBJECT

public:
    explicit AuthPage(QWidget* parent = nullptr);

    AuthBackButton* backButton() const { return back_; }
    void setHeading(const QString& heading, const QString& subheading);
    const QString& heading() const { return heading_->text(); }
    // Where the screen puts its fields and buttons, under the headings.
    QWidget* column() const { return column_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AuthBackButton* back_;
    AuthText* heading_;
    AuthText* subheading_;
    QWidget* column_;
};
