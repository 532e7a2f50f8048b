/*
 * Builds the feedback form and sends it, with side routes to a questionnaire, a mail address, a
 * log file and the history screen. The cards and the log checkbox write kind_ and attachLogs_,
 * which submit() reads when it decides whether to collect logs. Work that has to wait runs in
 * coroutines started as detached tasks, each wait bound to this screen so that nothing resumes on
 * a destroyed one. submitting_ lets one submission run at a time, and its outcome is told in the
 * message bar.
 */
#include "account/src/ui/screens/feedback_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/feedback_log_collector.h"
#include "account/src/log/tovani_log.h"
#include "account/src/providers/account_providers.h"
#include "account/src/services/feedback_service.h"
#include "account/src/ui/browser/tovani_browser.h"
#include "account/src/ui/screens/about_texts.h"
#include "account/src/ui/screens/about_widgets.h"
#include "account/src/ui/screens/account_page_bar.h"
#include "account/src/ui/screens/auth_widgets.h"
#include "account/src/ui/screens/feedback_history_screen.h"
#include "account/src/ui/screens/feedback_widgets.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/ui/vask_style.h"
#include "account/src/utils/share_service.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kFeedbackTag = u"FeedbackScreen"_s;

// Gives the history link in the bar and the three links under the form the same look. The parent
// owns the button; the caller still has to place it in a layout and add it to links_ if link() is
// to find it.
VaskButton* feedbackTextButton(const QString& label, QWidget* parent)
{
    const VaskStyle style = VaskStyle::of(nullptr);
    auto* button = new VaskButton(label, VaskButton::Kind::Text, style.primary, Qt::transparent,
                                  style.onSurface, parent);
    button->setFont(vaskPixelFont(style.body(), 14, QFont::Medium));
    button->setFixedHeight(34);
    return button;
}

} // namespace

FeedbackScreen::FeedbackScreen(ProviderContainer& account, QWidget* parent)
    : QWidget(parent)
    , account_(account)
{
    setObjectName(u"feedbackScreen"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new AccountPageBar(u"意见反馈"_s, this);
    auto* history = feedbackTextButton(u"我的反馈"_s, bar);
    history->setObjectName(u"feedbackHistoryLink"_s);
    connect(history, &QAbstractButton::clicked, this, &FeedbackScreen::openHistory);
    bar->addAction(history);
    links_.append(history);
    outer->addWidget(bar);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(14);
    column->addWidget(new AboutText(
        u"遇到问题、想提建议，都可以直接写在这里。提交后我会收到，处理后你可以在「我的反馈」里看到进展。"_s,
        14, AboutInk::Secondary));

    auto* kinds = new QHBoxLayout;
    kinds->setSpacing(12);
    problem_ = new FeedbackKindCard(u"🐞 问题上报"_s);
    problem_->setObjectName(u"feedbackKindProblem"_s);
    // Marks the card directly without going through setKind(), so it relies on kind_ starting at
    // 0.
    problem_->setSelected(true);
    suggestion_ = new FeedbackKindCard(u"💡 产品建议"_s);
    suggestion_->setObjectName(u"feedbackKindSuggestion"_s);
    connect(problem_, &QAbstractButton::clicked, this, [this] { setKind(0); });
    connect(suggestion_, &QAbstractButton::clicked, this, [this] { setKind(1); });
    kinds->addWidget(problem_, 1);
    kinds->addWidget(suggestion_, 1);
    column->addLayout(kinds);

    // The length limits of the three fields come from FeedbackService, so the form and the service
    // share the same figures.
    title_ = new FeedbackField(u"标题（必填）"_s, u"一句话概括问题或建议"_s, int(FeedbackService::kMaxTitle));
    title_->setObjectName(u"feedbackTitleField"_s);
    column->addWidget(title_);
    content_ = new FeedbackField(u"详细内容（必填）"_s, u"操作步骤写得越详细、问题说得越清楚，就越容易解决"_s,
                                 int(FeedbackService::kMaxContent), 6);
    content_->setObjectName(u"feedbackContentField"_s);
    column->addWidget(content_);
    contact_ = new FeedbackField(u"联系方式（选填）"_s, u"邮箱 / 微信，方便我回复你"_s,
                                 int(FeedbackService::kMaxContact));
    contact_->setObjectName(u"feedbackContactField"_s);
    column->addWidget(contact_);

    attachRow_ = new QWidget;
    attachRow_->setObjectName(u"feedbackAttachRow"_s);
    attachRow_->setCursor(Qt::PointingHandCursor);
    // Lets eventFilter() see clicks on the row, so that the text beside the checkbox works as part
    // of it.
    attachRow_->installEventFilter(this);
    auto* attach = new QHBoxLayout(attachRow_);
    attach->setContentsMargins(0, 0, 0, 0);
    attach->setSpacing(8);
    attachBox_ = new QCheckBox;
    attachBox_->setObjectName(u"feedbackAttachLogs"_s);
    // Ticked before toggled is connected, so this first tick doesn't reach attachLogs_. The member
    // has to start as true to agree with the box.
    attachBox_->setChecked(true);
    connect(attachBox_, &QCheckBox::toggled, this, [this](bool on) { attachLogs_ = on; });
    attach->addWidget(attachBox_, 0, Qt::AlignTop);
    auto* attachText = new AboutText(u"附带最近的使用日志帮助定位问题（不含你的笔记内容，可取消）"_s, 13,
                                     AboutInk::Secondary);
    // Without this the label would be the target of the click and not the row whose events are
    // filtered.
    attachText->setAttribute(Qt::WA_TransparentForMouseEvents);
    attach->addWidget(attachText, 1);
    column->addWidget(attachRow_);

    submit_ = new AuthActionButton(u"提交反馈"_s);
    submit_->setObjectName(u"feedbackSubmit"_s);
    connect(submit_, &QAbstractButton::clicked, this, [this] { startDetached(submit(), kFeedbackTag); });

    auto* others = new QHBoxLayout;
    others->setSpacing(4);
    others->addStretch(1);
    const TovaniAccountConfig& config = account_.read(accountConfigProvider);
    auto* form = feedbackTextButton(u"反馈问卷"_s, content);
    // The address is copied into the closure when the form is built, so the handler doesn't depend
    // on the local config reference. openMail(), in contrast, reads the configuration at each
    // click.
    connect(form, &QAbstractButton::clicked, this, [this, url = config.makerProfile.feedbackFormUrl] {
        TovaniBrowser::open(this, url, u"反馈问卷"_s);
    });
    auto* mail = feedbackTextButton(u"邮件反馈"_s, content);
    connect(mail, &QAbstractButton::clicked, this, &FeedbackScreen::openMail);
    auto* logFile = feedbackTextButton(u"发送日志文件"_s, content);
    connect(logFile, &QAbstractButton::clicked, this, [this] { startDetached(exportLog(), kFeedbackTag); });
    // The casts give the braced list a single element type, which the loop needs in order to
    // deduce it.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(form), static_cast<QAbstractButton*>(mail),
                                    static_cast<QAbstractButton*>(logFile)}) {
        others->addWidget(button);
        links_.append(button);
    }
    others->addStretch(1);
    column->addLayout(others);
    column->addStretch(1);
    scroll->setWidget(content);
    // The scroll area fills its widget by default; the page beneath shows through.
    content->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    // Below the scrolling part, so the button stands whole whatever the window's height.
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(20, 8, 20, 16);
    footer->addWidget(submit_);
    outer->addLayout(footer);

    // Comes last because the task starts running inside this call and may reach contact_ without
    // ever being suspended, so the field must already exist.
    startDetached(prefillContact(), kFeedbackTag);
}

// Any value other than 0 yields the suggestion card.
FeedbackKindCard* FeedbackScreen::kindCard(int kind) const
{
    return kind == 0 ? problem_ : suggestion_;
}

// Finds a link by its exact visible label, so changing a button's text also changes the key
// callers must pass. Returns null when no label matches.
QAbstractButton* FeedbackScreen::link(const QString& label) const
{
    for (QAbstractButton* button : links_) {
        if (button->text() == label)
            return button;
    }
    return nullptr;
}

// Keeps kind_, the two cards and the log row in step. Choosing the current kind again returns
// early, so it doesn't touch the checkbox.
void FeedbackScreen::setKind(int kind)
{
    if (kind == kind_)
        return;
    kind_ = kind;
    // Back on a problem report the box is ticked again, whatever it was before.
    if (kind == 1)
        attachBox_->setChecked(true);
    problem_->setSelected(kind == 0);
    suggestion_->setSelected(kind == 1);
    attachRow_->setVisible(kind == 0);
}

bool FeedbackScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A left click on the checkbox itself is consumed by the box and doesn't travel up to the row,
    // so it isn't toggled twice. Toggling here emits the same signal as a direct click, which
    // updates attachLogs_.
    if (watched == attachRow_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        attachBox_->toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> FeedbackScreen::prefillContact()
{
    std::optional<AccountSession> session;
    try {
        QCoro::Task<std::optional<AccountSession>> reading =
            account_.read(accountServiceProvider).getLocalSession();
        session = co_await boundTo(this, std::move(reading));
    } catch (const OwnerGone&) {
        // Needs its own handler ahead of the catch-all below, which would otherwise log a closed
        // screen as a failed pre-fill.
        throw;
    } catch (...) {
        // A pre-fill that fails leaves the field as it is.
        logCaught(kFeedbackTag, u"contact pre-fill failed: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        co_return;
    }
    const QString email = session ? session->email : QString();
    // The field is tested after the wait, so anything the user typed in the meantime is kept. No
    // session, or one without an email, leaves it unchanged.
    if (!email.isEmpty() && contact_->text().isEmpty())
        contact_->setText(email);
}

// The flag that blocks a second submission and the button's busy look change together here, so
// neither can be left behind.
void FeedbackScreen::setSubmitting(bool submitting)
{
    submitting_ = submitting;
    submit_->setBusy(submitting);
}

QCoro::Task<> FeedbackScreen::submit()
{
    if (submitting_)
        co_return;
    // Trimming comes before the test, so a title of three spaces counts as empty. The trimmed
    // texts are also what is sent, whereas the contact goes out as typed.
    const QString title = title_->text().trimmed();
    const QString content = content_->text().trimmed();
    if (title.isEmpty() || content.isEmpty()) {
        VaskMessageBar::show(this, u"标题和内容必须填写"_s);
        co_return;
    }
    // Set only after the checks have passed, because the early returns above don't reset it.
    setSubmitting(true);
    const TovaniAccountConfig config = account_.read(accountConfigProvider);
    std::optional<QString> outcome;
    try {
        QString logs;
        // Logs are collected only for a problem report with the box ticked; otherwise the
        // submission carries an empty string.
        if (kind_ == 0 && attachLogs_) {
            QCoro::Task<QString> collecting = FeedbackLogCollector::collect(config.appVersion);
            logs = co_await boundTo(this, std::move(collecting));
        }
        FeedbackService service(config, account_.read(sessionStorageProvider),
                                account_.read(accountClientProvider));
        FeedbackSubmission feedback{title, content, contact_->text(), kind_, logs};
        QCoro::Task<QString> sending = service.submit(std::move(feedback));
        co_await boundTo(this, std::move(sending));
        // Reached only once the service's task has finished without throwing. After a failure the
        // texts stay in the fields and the user can send them again.
        title_->setText(QString());
        content_->setText(QString());
        contact_->setText(QString());
        outcome = u"已收到你的反馈，右上角「我的反馈」可看处理进展"_s;
    } catch (const OwnerGone&) {
        // Skips the reset and the message below, both of which need a living screen.
        throw;
    } catch (const FeedbackException& e) {
        // A message from the service is shown as it is, and the general text stands in when it is
        // empty.
        outcome = e.message().isEmpty() ? u"提交失败，请稍后再试"_s : e.message();
    } catch (const std::exception&) {
        logCaught(kFeedbackTag, u"submit failed: "_s, {.level = LogLevel::Warn});
        outcome = u"提交失败，请稍后再试"_s;
    }
    setSubmitting(false);
    // Reading outcome without a test relies on the success path and both failure handlers having
    // set it. A new handler that falls through to here must set it as well.
    VaskMessageBar::show(this, *outcome);
}

void FeedbackScreen::openMail()
{
    const QString address = feedbackMailAddress(account_.read(accountConfigProvider));
    TovaniBrowser::open(this, address);
}

void FeedbackScreen::openHistory()
{
    // The new screen gets the same container by reference and no parent here; it is handed
    // straight to the page host.
    TovaniPageHost::open(this, new FeedbackHistoryScreen(account_));
}

QCoro::Task<> FeedbackScreen::exportLog()
{
    // Without a log directory the log is started first, and that is waited for because the export
    // below comes from the same log.
    if (!UnifiedLog::logDirPath()) {
        QCoro::Task<> starting = TovaniLog::init();
        co_await boundTo(this, std::move(starting));
    }
    const QList<QPair<QString, QString>> header = feedbackLogHeader(account_.read(accountConfigProvider));
    QCoro::Task<std::optional<QString>> exporting = UnifiedLog::exportFile(header);
    const std::optional<QString> file = co_await boundTo(this, std::move(exporting));
    // An empty result means there was no file to export, so the user is told and no dialog opens.
    if (!file) {
        VaskMessageBar::show(this, u"暂无本地日志"_s);
        co_return;
    }
    // The desktop's share of a file is a save-as dialog; a failure ends in the detached task's log.
    QCoro::Task<std::optional<QString>> sharing = account_.read(shareServiceProvider).shareFile(*file, this);
    // The result is dropped, so the screen shows no message however the sharing ends.
    co_await boundTo(this, std::move(sharing));
}
