/*
 * Edits the nickname inside a sheet and saves it through the session notifier. Typing runs
 * showState(), which derives the counter and the button's state from the text and saving_. save()
 * sets saving_ and locks the input, awaits the change, then unlocks both and either reports the
 * failure or closes the sheet through its scope.
 */
#include "account/src/ui/screens/nickname_sheet.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/providers/session_notifier.h"
#include "account/src/ui/screens/auth_widgets.h"
#include "account/src/ui/vask_action.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/ui/vask_style.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The scope and the notifier are held by reference, so both must outlive this body.
NicknameSheetBody::NicknameSheetBody(VaskSheetScope& scope, SessionNotifier& sessions, const QString& current,
                                     QWidget* parent)
    : QWidget(parent)
    , scope_(scope)
    , sessions_(sessions)
{
    setObjectName(u"nicknameSheet"_s);
    const VaskStyle style = VaskStyle::of(parent);
    const QFont base = style.body();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    input_ = new QLineEdit;
    input_->setObjectName(u"nicknameInput"_s);
    input_->setMaxLength(kMaxLength);
    // An older, longer name is cut to fit: of 25 characters the first 20 remain.
    input_->setText(current.left(kMaxLength));
    input_->setPlaceholderText(u"新昵称"_s);
    input_->setFont(vaskPixelFont(base, 15));
    input_->setMinimumHeight(44);
    input_->setTextMargins(8, 0, 8, 0);
    column->addWidget(input_);
    counter_ = new VaskText(QString(), vaskPixelFont(base, 12), style.onSurfaceVariant, 1);
    counter_->setObjectName(u"nicknameCounter"_s);
    column->addWidget(counter_, 0, Qt::AlignRight);
    column->addSpacing(6);
    save_ = new AuthActionButton(u"保存"_s);
    save_->setObjectName(u"nicknameSave"_s);
    column->addWidget(save_);

    // Connected after the initial setText(), when counter_ and save_ exist for showState() to use.
    // That first text therefore sends no update, and the direct call below makes up for it.
    connect(input_, &QLineEdit::textChanged, this, &NicknameSheetBody::showState);
    connect(input_, &QLineEdit::returnPressed, save_, &QAbstractButton::click);
    connect(save_, &QAbstractButton::clicked, this, [this] { startDetached(save(), u"NicknameSheet"_s); });
    showState();
    // Waits for the next turn of the event loop, after the code now building the sheet has run.
    // With input_ as context, the call is dropped if the input is destroyed first.
    QTimer::singleShot(0, input_, [input = input_] { input->setFocus(Qt::OtherFocusReason); });
}

void NicknameSheetBody::showState()
{
    // The counter takes the untrimmed text and the button the trimmed one: three blanks show
    // "3/20" with "保存" disabled.
    counter_->setText(QString::number(input_->text().size()) + u'/' + QString::number(kMaxLength));
    save_->setEnabled(!saving_ && !input_->text().trimmed().isEmpty());
}

QCoro::Task<> NicknameSheetBody::save()
{
    const QString nickname = input_->text().trimmed();
    // Checked again although the button is disabled in these cases, because save() is public.
    if (nickname.isEmpty() || saving_)
        co_return;
    saving_ = true;
    input_->setEnabled(false);
    save_->setBusy(true);
    showState();
    // A sheet closed meanwhile ends here (the change itself still completes).
    QCoro::Task<std::optional<AccountSession>> saving = sessions_.updateNickname(nickname);
    const std::optional<AccountSession> renamed = co_await boundTo(this, std::move(saving));
    // saving_ must be false before showState(), which would otherwise keep the button disabled.
    // The input is enabled before the focus is given back, as a disabled widget does not take it.
    saving_ = false;
    save_->setBusy(false);
    input_->setEnabled(true);
    showState();
    if (!renamed) {
        VaskMessageBar::show(this, u"修改失败，请重试"_s);
        input_->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    // Shown before the close, while this body can still serve as the message's context.
    VaskMessageBar::show(this, u"昵称已更新"_s);
    scope_.close(true);
}
