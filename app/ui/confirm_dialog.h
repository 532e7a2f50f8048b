#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// The yes/no dialog that guards a deletion, modal over the window of `context`, in the applied
// paper theme. True only when "删除" was pressed; "取消", Esc and closing the dialog give false,
// and so does the window going away while it is open.
[[nodiscard]] QCoro::Task<bool> confirmDestructiveAction(QWidget* context, QString title, QString message);
