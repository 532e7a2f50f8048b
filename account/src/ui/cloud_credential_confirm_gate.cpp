/*
 * Asks the user, in a dialog over the app, whether a cloud credential waiting in CloudConfigSync
 * may be used here. Two triggers lead to check(): a change of the pending credential and the first
 * frame after the gate is shown. check() starts offer() when a credential is pending, the gate is
 * visible and no dialog is open; offer() shows the sheet, awaits the answer and hands it back to
 * the sync as a confirmation or a rejection. dialogShowing_ spans that whole wait and keeps a
 * second dialog from opening.
 */
#include "account/src/ui/cloud_credential_confirm_gate.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/lifecycle/cloud_config_sync.h"
#include "account/src/lifecycle/first_frame_watcher.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_style.h"
#include "account/src/ui/vask_text.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kConfirmGateTag = u"CloudCredentialConfirmGate"_s;
const QColor kConfirmGateFallbackPrimary = QColor::fromRgba(0xFF4F46E5);

// The credential's one line on a box tinted with the primary colour.
class ConfirmSummaryBox : public QWidget {
public:
    ConfirmSummaryBox(const QString& summary, const QColor& primary, const QFont& font, QWidget* parent)
        : QWidget(parent)
        , primary_(primary)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
        auto* text = new VaskText(summary, font, primary, 0, this);
        text->setObjectName(u"cloudConfirmSummary"_s);
        column->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The fill is the primary colour at 8 % opacity, so the summary, written in the full
        // primary colour, stays readable on it.
        painter.setBrush(vaskFaded(primary_, 0.08));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    QColor primary_;
};

} // namespace

CloudCredentialConfirmGate::CloudCredentialConfirmGate(CloudConfigSync* sync,
                                                       const TovaniAccountConfig* config, QWidget* child,
                                                       QWidget* parent)
    : QWidget(parent)
    , sync_(sync)
    , config_(config)
    , child_(child)
{
    setObjectName(u"cloudCredentialConfirmGate"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the child to the layout makes the gate its parent, which is how the gate comes to own
    // it.
    if (child != nullptr)
        layout->addWidget(child);
    if (sync_ == nullptr)
        return;
    // The connection ends with the gate.
    connect(&sync_->pendingCredential(), &Notifier::changed, this, &CloudCredentialConfirmGate::check);
}

void CloudCredentialConfirmGate::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Watched from here on, when the gate stands in the window whose frame counts.
    if (sync_ != nullptr && !watchingFirstFrame_) {
        // A widget gets a show event each time it is shown again; the flag keeps the watch to one
        // per gate.
        watchingFirstFrame_ = true;
        FirstFrameWatcher::watch(this, [this] { check(); });
    }
}

QColor CloudCredentialConfirmGate::primaryColor() const
{
    if (config_ == nullptr || !config_->theme.primary.isValid())
        return kConfirmGateFallbackPrimary;
    return config_->theme.primary;
}

// With a product name "Notes" the sentence begins "确认后，Notes 的云同步"; without a config, or with an
// empty name, "本应用" stands in.
QString CloudCredentialConfirmGate::consequenceText() const
{
    const QString app =
        config_ != nullptr && !config_->productName.isEmpty() ? config_->productName : u"本应用"_s;
    return u"确认后，"_s + app + u" 的云同步将使用该云盘（上传/下载数据）。暂不开通，可稍后在设置中启用。"_s;
}

void CloudCredentialConfirmGate::check()
{
    // A call that comes too early or during a dialog is dropped, not queued. A credential that was
    // pending before the gate became visible is picked up by the first-frame call.
    if (sync_ == nullptr || dialogShowing_ || !isVisible())
        return;
    const std::optional<CloudCredential>& pending = sync_->pendingCredential().state();
    if (!pending)
        return;
    // Set before offer() is called, because a QCoro task runs at once up to its first suspension.
    // offer() takes the credential by value, so its copy doesn't depend on the notifier's state
    // while the dialog is open.
    dialogShowing_ = true;
    startDetached(offer(*pending), kConfirmGateTag);
}

QCoro::Task<> CloudCredentialConfirmGate::offer(CloudCredential credential)
{
    const QColor primary = primaryColor();
    const QString consequence = consequenceText();
    const QString summary = credential.displaySummary();
    // The sheet calls this builder, so the colour and texts are captured by copy and don't refer
    // to the coroutine's locals.
    VaskBodyBuilder body = [this, primary, consequence, summary](VaskSheetScope&) -> QWidget* {
        const VaskStyle style = VaskStyle::of(this);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(new VaskText(u"检测到你的账号已在其他Tovani应用配置过云盘："_s,
                                       vaskPixelFont(style.body(), 14), style.onSurface));
        column->addWidget(
            new ConfirmSummaryBox(summary, primary, vaskPixelFont(style.body(), 13, QFont::Bold), content));
        auto* after = new VaskText(consequence, vaskPixelFont(style.body(), 13), style.onSurfaceVariant);
        after->setObjectName(u"cloudConfirmConsequence"_s);
        column->addWidget(after);
        return content;
    };
    VaskSheetOptions options;
    options.title = u"发现云盘配置"_s;
    options.showClose = false;
    options.closable = VaskClosable::Forced;
    // The value of the pressed action becomes the sheet's answer: false for "暂不使用", true for "使用".
    options.actions = {VaskAction::closing(u"暂不使用"_s, VaskActionStyle::Secondary, false),
                       VaskAction::closing(u"使用"_s, VaskActionStyle::Primary, true)};
    QCoro::Task<std::optional<bool>> asking = showVaskSheet<bool>(this, std::move(body), std::move(options));
    // If the gate is destroyed while the dialog is open, boundTo throws OwnerGone here, and
    // nothing below touches the dead gate.
    const std::optional<bool> use = co_await boundTo(this, std::move(asking));
    // Cleared before the answer is acted on, so that a change of the pending credential caused by
    // it finds check() free to offer again.
    dialogShowing_ = false;
    // A sheet that ended without an answer is neither a yes nor a no: the credential is not
    // confirmed and not rejected.
    if (!use)
        co_return;
    if (*use)
        startDetached(sync_->confirmPending(), kConfirmGateTag);
    else
        sync_->rejectPending();
}
