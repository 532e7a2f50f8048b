/*
 * Asks a question in a window-modal dialog and hands the answer back through a coroutine, so the
 * event loop keeps running meanwhile. The deletion question and the notice are thin wrappers that
 * fill in a ConfirmChoice and await confirmAction, which builds the dialog, opens it and waits for
 * its finished signal or its destruction. An empty cancel text is what turns the question into a
 * one-button notice.
 */
#include "app/ui/confirm_dialog.h"

#include "account/src/ui/modal_answer.h"
#include "app/core/theme/app_theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The labels and buttons start without a parent and get one when their layout is attached to the
// dialog. One that is left out of the layout has to be deleted here, or nothing would own it.
QDialog* buildDialog(QWidget* parent, const QString& title, const QString& message,
                     const ConfirmChoice& choice)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(choice.tonal ? u"confirmDialog"_s : u"confirmDestructiveDialog"_s);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(dialog, WidgetRole::surface);
    dialog->setMinimumWidth(340);
    dialog->setMaximumWidth(460);

    auto* heading = new QLabel(title);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(18);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setWordWrap(true);

    auto* body = new QLabel(message);
    QFont bodyFont = body->font();
    bodyFont.setPixelSize(14);
    body->setFont(bodyFont);
    body->setWordWrap(true);
    AppTheme::setRole(body, WidgetRole::muted);

    auto* cancel = new QPushButton(choice.cancelText);
    cancel->setObjectName(u"cancelButton"_s);
    auto* remove = new QPushButton(choice.confirmText);
    remove->setObjectName(choice.tonal ? u"confirmButton"_s : u"deleteButton"_s);
    AppTheme::setRole(remove, choice.tonal ? WidgetRole::tonalButton : WidgetRole::destructiveButton);
    // Enter answers the harmless way.
    cancel->setDefault(true);
    // Buttons in a QDialog are auto-default, so one with the focus would take Enter. With that
    // off, Enter still presses cancel while this button has the focus, and Space is needed to
    // confirm.
    remove->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(remove, &QPushButton::clicked, dialog, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // A notice has only its confirming button, which then takes Enter and the focus.
    if (choice.cancelText.isEmpty()) {
        delete cancel;
        // From here both names mean the one remaining button, so the setFocus call at the end
        // works in either case.
        cancel = remove;
        remove->setDefault(true);
    } else {
        buttons->addWidget(cancel);
    }
    buttons->addWidget(remove);

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(0);
    // A dialog that only asks its question has no heading.
    if (title.isEmpty()) {
        delete heading;
    } else {
        layout->addWidget(heading);
        layout->addSpacing(14);
    }
    layout->addWidget(body);
    layout->addSpacing(24);
    layout->addLayout(buttons);
    cancel->setFocus();
    return dialog;
}

} // namespace

QCoro::Task<bool> confirmDestructiveAction(QWidget* context, QString title, QString message)
{
    ConfirmChoice choice{.cancelText = u"取消"_s, .confirmText = u"删除"_s, .tonal = false};
    QCoro::Task<bool> asking =
        confirmAction(context, std::move(title), std::move(message), std::move(choice));
    co_return co_await std::move(asking);
}

// The texts come by value because the coroutine frame must keep them for as long as it runs,
// beyond the caller's own strings.
QCoro::Task<bool> confirmAction(QWidget* context, QString title, QString message, ConfirmChoice choice)
{
    QWidget* window = context != nullptr ? context->window() : nullptr;
    // The window owns the dialog and may delete it during the wait. The QPointer then turns null,
    // which the check after the wait relies on.
    QPointer<QDialog> dialog = buildDialog(window, title, message, choice);
    // A dialog destroyed with its window never finishes: that answers no.
    ModalAnswer<bool> answer(dialog);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [answer](int result) { answer.give(result == QDialog::Accepted); });
    dialog->open();
    QCoro::Task<std::optional<bool>> answering = answer.wait();
    const std::optional<bool> confirmed = co_await std::move(answering);
    // deleteLater waits for the event loop, so this holds even if the coroutine was resumed from
    // inside the dialog's own finished signal.
    if (dialog)
        dialog->deleteLater();
    co_return confirmed.value_or(false);
}

QCoro::Task<> showNotice(QWidget* context, QString title, QString message)
{
    ConfirmChoice choice{.cancelText = QString(), .confirmText = u"知道了"_s, .tonal = true};
    QCoro::Task<bool> showing =
        confirmAction(context, std::move(title), std::move(message), std::move(choice));
    co_await std::move(showing);
}
