#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// The yes/no dialog that guards a deletion, modal over the window of `context`, in the applied
// paper theme. True only when "删除" was pressed; "取消", Esc and closing the dialog give false,
// and so does the window going away while it is open.
[[nodiscard]] QCoro::Task<bool> confirmDestructiveAction(QWidget* context, QString title, QString message);

// The texts and look of a yes/no dialog's two buttons.
struct ConfirmChoice {
    QString cancelText;
    QString confirmText;
    // A tonal button for a harmless action; otherwise the destructive red one.
    bool tonal = false;
};

// A yes/no dialog modal over the window of `context`, in the applied paper theme. True only when
// the confirming button was pressed; cancelling, Esc, closing and the window going away give false.
[[nodiscard]] QCoro::Task<bool> confirmAction(QWidget* context, QString title, QString message,
                                              ConfirmChoice choice);

// A notice with the one button "知道了", modal over the window of `context`, in the applied paper
// theme; ends when it is closed in any way (or the window goes away).
[[nodiscard]] QCoro::Task<> showNotice(QWidget* context, QString title, QString message);
