#pragma once

#include "account/src/ui/hover_button.h"
#include "account/src/ui/screens/account_widgets.h"
#include "account/src/ui/vask_glyphs.h"

#include <variant>

// A glyph of either set.
using AccountRowGlyph = std::variant<VaskGlyph, AccountGlyph>;

// The danger colour of the sign-out button and the avatar's removal.
QColor accountDangerColor(bool dark);

// A row of the details page's action card: the icon in a small tinted tile, the label and a chevron.
class AccountActionRow : public HoverButton {
    Q_OBJECT

public:
    AccountActionRow(AccountRowGlyph glyph, const QString& label, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {320, 56}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AccountRowGlyph glyph_;
};

// A line of the identifiers card: the label in a 72-wide column, the value, and a copy icon when a
// tap copies it (a row that cannot be copied takes no clicks).
class AccountDetailRowButton : public HoverButton {
    Q_OBJECT

public:
    AccountDetailRowButton(const QString& label, const QString& value, bool copyable,
                           QWidget* parent = nullptr);

    bool isCopyable() const { return copyable_; }
    const QString& value() const { return value_; }

    QSize sizeHint() const override { return {320, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString value_;
    bool copyable_;
};

// The e-mail line of the hero card: the address and a copy icon; "—" and no click when empty.
class AccountCopyableText : public HoverButton {
    Q_OBJECT

public:
    explicit AccountCopyableText(const QString& value, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString value_;
};

// A row of the avatar's action sheet: icon (22), label (16, medium), at least 52 high.
class AccountSheetRow : public HoverButton {
    Q_OBJECT

public:
    AccountSheetRow(AccountRowGlyph glyph, const QString& label, std::optional<QColor> color = std::nullopt,
                    QWidget* parent = nullptr);

    QSize sizeHint() const override { return {300, 52}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AccountRowGlyph glyph_;
    std::optional<QColor> color_;
};
