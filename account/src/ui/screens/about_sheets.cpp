/*
 * Builds the about page's sheets and turns their closing into results. Each function prepares a
 * body builder and its actions, hands them to showAboutSheet and waits until the sheet closes. The
 * closing value travels back as std::any; only the deletion question reads it, and the other
 * sheets drop it. Builders and actions capture copies of the texts they need, while the page is
 * held through a QPointer where an action uses it later. DeleteAccountDialog brings its own
 * buttons and closes its sheet itself.
 */
#include "account/src/ui/screens/about_sheets.h"

#include "account/src/async/detached_task.h"
#include "account/src/ui/images/remote_image.h"
#include "account/src/ui/screens/about_widgets.h"
#include "account/src/ui/screens/auth_widgets.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/ui/vask_style.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The same text as the page's own tag, so a failed download is logged beside the page's other
// failures.
const QString kAboutSheetsTag = u"AboutScreen"_s;

// Text the user may select and copy, in a fixed colour.
QLabel* aboutSelectableText(const QString& text, const QFont& font, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // HexArgb writes the alpha first and so keeps a translucent colour: red at alpha 128 becomes
    // #80ff0000. The plain name() form would drop the alpha.
    label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(color.name(QColor::HexArgb)));
    label->setWordWrap(true);
    return label;
}

// A coroutine of its own, with parameters by value, because it runs on after the sheet and its
// action have ended. Its frame holds the opener, the version and the service, which
// startUpdateFlow may use until it finishes.
QCoro::Task<> runUpdateDownload(AppUpdateService::UrlOpener opener, AppVersionConfig version)
{
    AppUpdateService service(std::move(opener));
    co_await startUpdateFlow(service, std::move(version));
}

// Replaces whatever the clipboard held, then shows `said` as the confirmation. Shared by the two
// sheets that offer something to copy.
void copyAndSay(QWidget* context, const QString& text, const QString& said)
{
    QGuiApplication::clipboard()->setText(text);
    VaskMessageBar::show(context, said);
}

// The framed box of the WeChat sheet: the label, the ID and the remark pill.
class WechatIdBox : public QWidget {
public:
    WechatIdBox(const QString& wechatId, const QString& remark)
    {
        const TovaniAccountTheme theme = vaskAccountTheme();
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(6);
        column->addWidget(new AboutText(u"微信号"_s, 12, AboutInk::Secondary, 1));
        auto* id = aboutSelectableText(wechatId, vaskPixelFont(QFont(u"monospace"_s), 18, QFont::Bold),
                                       theme.primary);
        id->setObjectName(u"wechatId"_s);
        column->addWidget(id);
        auto* pill = new QLabel(u"备注："_s + remark);
        pill->setFont(aboutFont(12, QFont::DemiBold));
        // Qt reads eight digits as alpha first, so the leading FF means fully opaque.
        pill->setStyleSheet(
            u"color: white; background: #FF07C160; border-radius: 10px; padding: 2px 10px;"_s);
        column->addWidget(pill, 0, Qt::AlignLeft);
    }

protected:
    // The style is read at each paint, so a change between light and dark shows with the next
    // repaint without rebuilding the box.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VaskStyle style = VaskStyle::of(this);
        painter.setPen(QPen(vaskAccountTheme().softBorder(style.dark), 1));
        painter.setBrush(vaskAccountTheme().subtleFill(style.dark));
        // A 1 px pen is centred on its path, so the path is moved in by half a pixel. In a box 200
        // px wide it runs from 0.5 to 199.5 and the stroke fills the outermost pixels exactly;
        // without the inset half of it would be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

// The common way in for every sheet here, which keeps the title icon's colour and the closing rule
// the same. It completes when the sheet closes and returns the closing value untouched. With no
// actions given, the body has to offer its own buttons, as the deletion sheet does.
QCoro::Task<std::any> showAboutSheet(QWidget* context, VaskBodyBuilder body, AboutGlyph glyph, QString title,
                                     QList<VaskAction> actions)
{
    VaskSheetOptions options;
    options.title = std::move(title);
    options.titleIcon = aboutGlyphIcon(glyph, vaskAccountTheme().primary);
    options.closable = VaskClosable::Prompted;
    options.actions = std::move(actions);
    QCoro::Task<std::any> showing = showVaskSheetValue(context, std::move(body), std::move(options));
    co_return co_await std::move(showing);
}

QCoro::Task<> showAboutUpdateSheet(QWidget* context, AppVersionConfig version,
                                   AppUpdateService::UrlOpener opener)
{
    // Trimming serves only the test: a changelog of blanks and line breaks gets the standard line,
    // while one with real text is shown with its own spacing kept.
    const QString text =
        version.changelog.trimmed().isEmpty() ? u"新版本已经可用，建议更新后体验。"_s : version.changelog;
    VaskBodyBuilder body = [text](VaskSheetScope&) -> QWidget* {
        auto* shown = new AboutText(text, 15, AboutInk::Strong);
        shown->setObjectName(u"aboutUpdateText"_s);
        return shown;
    };
    VaskAction later = VaskAction::closing(u"稍后"_s, VaskActionStyle::Secondary);
    // Captures copies, since both values are passed on to a task that outlives this sheet.
    VaskAction download{u"去下载"_s,
                        [version, opener](VaskSheetScope& sheet) {
                            sheet.close();
                            // The page does not wait for the download; a failure is logged there.
                            startDetached(runUpdateDownload(opener, version), kAboutSheetsTag);
                        },
                        VaskActionStyle::Primary, aboutGlyphIcon(AboutGlyph::Download, Qt::white, 18)};
    QCoro::Task<std::any> showing = showAboutSheet(context, std::move(body), AboutGlyph::Update,
                                                   u"发现新版本 "_s + version.name, {later, download});
    co_await std::move(showing);
}

// `config` is taken by value because a coroutine suspends: its frame keeps the copy until the
// sheet closes, where a reference could dangle once the caller's object is gone.
QCoro::Task<> showWechatSheet(QWidget* context, TovaniAccountConfig config)
{
    // Resolved once, so the pill and the hint below it name the same remark.
    const QString remark = config.resolvedWechatGroupRemark();
    const QString wechatId = config.makerProfile.wechatId;
    VaskBodyBuilder body = [config, remark, wechatId](VaskSheetScope&) -> QWidget* {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(new AboutText(u"添加作者微信后拉你进 "_s + config.productName +
                                            u" 交流群，日常问题、建议和更新反馈都可以在群里聊。"_s,
                                        14, AboutInk::Strong));
        column->addWidget(new WechatIdBox(wechatId, remark));
        column->addWidget(
            new AboutText(u"建议复制微信号后手动添加，备注写 "_s + remark + u"，我看到后会尽快处理。"_s, 12,
                          AboutInk::Secondary));
        return page;
    };
    // The page can be destroyed while the sheet is open; the guarded pointer then becomes null,
    // where a plain one would dangle.
    QPointer<QWidget> where(context);
    VaskAction copy{u"复制微信号"_s, [where, wechatId](VaskSheetScope& sheet) {
                        // Shown over the page and not over the sheet, which closes with the next
                        // step.
                        copyAndSay(where, wechatId, u"微信号已复制到剪贴板"_s);
                        sheet.close();
                    }};
    QCoro::Task<std::any> showing =
        showAboutSheet(context, std::move(body), AboutGlyph::Chat, u"微信交流群"_s,
                       {VaskAction::closing(u"取消"_s, VaskActionStyle::Secondary), copy});
    co_await std::move(showing);
}

// Only `network` is held by reference, both here and in the builder, so it has to outlive the
// sheet. The name and the address are copied out of the configuration.
QCoro::Task<> showOfficialAccountSheet(QWidget* context, TovaniAccountConfig config,
                                       QNetworkAccessManager& network)
{
    const QString name = config.makerProfile.officialAccountName;
    const QString imageUrl = config.makerProfile.officialAccountImageUrl;
    VaskBodyBuilder body = [name, imageUrl, &network](VaskSheetScope&) -> QWidget* {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(
            new AboutText(u"微信扫码关注「"_s + name + u"」，我会在这里分享独立开发、移动开发和产品更新。"_s,
                          14, AboutInk::Strong));
        // Made before the image because the image's paint callback reads its style from this
        // widget. The layout below makes the image its child, so the captured pointer stays valid
        // for as long as the image can paint.
        auto* spinnerHost = new QWidget;
        auto* code =
            new RemoteImage(network, imageUrl, QSize(220, 220), 12,
                            [spinnerHost](QPainter& painter, const QRectF& box, bool loading) {
                                const VaskStyle style = VaskStyle::of(spinnerHost);
                                painter.setPen(QPen(vaskAccountTheme().softBorder(style.dark), 1));
                                painter.setBrush(Qt::NoBrush);
                                painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
                                // The frame is drawn in both cases, the glyph only when nothing is
                                // loading, so it never lies under the ring. Subtracting 40 from
                                // the centre centres the 80 px glyph: in a 220 px box it spans 70
                                // to 150.
                                if (!loading)
                                    drawAboutGlyph(painter, AboutGlyph::QrCode,
                                                   QRectF(box.center() - QPointF(40, 40), QSizeF(80, 80)),
                                                   vaskFaded(vaskAccountTheme().primary, 0.7));
                            });
        code->setObjectName(u"officialAccountCode"_s);
        auto* stack = new QVBoxLayout(spinnerHost);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(code, 0, Qt::AlignHCenter);
        // The image may already have left the loading state by now; a ring added then could wait
        // for a signal that has passed and turn forever.
        if (code->state() == RemoteImage::State::Loading) {
            auto* ring = new AboutSpinner(28, {}, code);
            // The ring is in no layout, so it is centred by hand: at a width of 220 px its left
            // edge is at (220 - 28) / 2 = 96.
            ring->move((code->width() - 28) / 2, (code->height() - 28) / 2);
            // deleteLater removes the ring once control is back in the event loop, not in the
            // middle of the signal.
            QObject::connect(code, &RemoteImage::settled, ring, &QObject::deleteLater);
        }
        column->addWidget(spinnerHost, 0, Qt::AlignHCenter);
        auto* shownName =
            aboutSelectableText(name, aboutFont(15, QFont::DemiBold), vaskAccountTheme().primary);
        shownName->setAlignment(Qt::AlignHCenter);
        column->addWidget(shownName);
        return page;
    };
    QPointer<QWidget> where(context);
    VaskAction copy{u"复制公众号名"_s, [where, name](VaskSheetScope& sheet) {
                        copyAndSay(where, name, u"公众号名已复制"_s);
                        sheet.close();
                    }};
    QCoro::Task<std::any> showing =
        showAboutSheet(context, std::move(body), AboutGlyph::Forum, u"关注公众号"_s,
                       {VaskAction::closing(u"关闭"_s, VaskActionStyle::Secondary), copy});
    co_await std::move(showing);
}

// The button handlers keep a reference to `sheet`, so it has to live as long as they can be
// clicked. The connections end with the dialog, which is their context object.
DeleteAccountDialog::DeleteAccountDialog(VaskSheetScope& sheet, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"deleteAccountDialog"_s);
    const TovaniAccountTheme theme = vaskAccountTheme();
    const VaskStyle style = VaskStyle::of(nullptr);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new AboutText(
        u"注销将永久删除你的账号及所有关联数据，此操作不可恢复。如有需要，之后可重新注册使用。"_s, 14,
        AboutInk::Accent));
    column->addWidget(new AboutText(u"请输入「注销账号」以确认："_s, 14, AboutInk::Strong));
    field_ = new AuthField(QString(), VaskGlyph::Lock, this);
    field_->setObjectName(u"deleteAccountField"_s);
    field_->input()->setPlaceholderText(u"注销账号"_s);
    column->addWidget(field_);
    auto* confirm = new VaskButton(u"确认注销"_s, VaskButton::Kind::Filled, Qt::white, theme.accent,
                                   style.onSurface, this);
    confirm->setObjectName(u"deleteAccountConfirm"_s);
    confirm->setFont(style.label());
    confirm->setFixedHeight(46);
    // Has to agree with matched_, which starts false: textChanged touches the button only when the
    // match changes, so an enabled start would stay enabled while wrong text is typed.
    confirm->setEnabled(false);
    confirm_ = confirm;
    column->addWidget(confirm);
    auto* cancel = new VaskButton(u"取消"_s, VaskButton::Kind::Text, theme.textSecondary(style.dark),
                                  Qt::transparent, style.onSurface, this);
    cancel->setObjectName(u"deleteAccountCancel"_s);
    cancel->setFont(style.label());
    cancel_ = cancel;
    column->addWidget(cancel, 0, Qt::AlignHCenter);

    connect(field_->input(), &QLineEdit::textChanged, this, &DeleteAccountDialog::textChanged);
    connect(confirm_, &QAbstractButton::clicked, this, [this, &sheet] {
        // One close, however fast the clicks come.
        if (closed_ || !matched_)
            return;
        closed_ = true;
        // The value must be a bool, since askAccountDeletion looks for exactly that type; an int 1
        // would count as a refusal.
        sheet.close(true);
    });
    // Shares closed_ with the confirm button, so whichever is clicked first decides. Closing
    // without a value is read as not confirmed.
    connect(cancel_, &QAbstractButton::clicked, this, [this, &sheet] {
        if (closed_)
            return;
        closed_ = true;
        sheet.close();
    });
}

void DeleteAccountDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // After the sheet has taken the focus for itself on opening.
    QLineEdit* input = field_->input();
    // A zero delay runs the call on a later turn of the event loop. With the input as context
    // object, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, input, [input] { input->setFocus(Qt::OtherFocusReason); });
}

// The phrase may stand anywhere in the text: "我要注销账号" matches, while "注销" alone or "注销 账号" with a
// space doesn't. Deleting a character of it disables the button again.
void DeleteAccountDialog::textChanged(const QString& text)
{
    const bool matched = text.contains(u"注销账号"_s);
    if (matched == matched_)
        return;
    matched_ = matched;
    confirm_->setEnabled(matched);
}

// Passes no actions, because an ordinary sheet button couldn't follow the typed text; the dialog's
// own buttons close the sheet. Nothing is deleted here, the caller acts on the answer.
QCoro::Task<bool> askAccountDeletion(QWidget* context)
{
    VaskBodyBuilder body = [](VaskSheetScope& sheet) -> QWidget* {
        return new DeleteAccountDialog(sheet);
    };
    QCoro::Task<std::any> showing =
        showAboutSheet(context, std::move(body), AboutGlyph::Warning, u"确定要注销吗"_s);
    const std::any answer = co_await std::move(showing);
    // The pointer form of any_cast gives null for an empty or differently typed value instead of
    // throwing. Cancel and Escape thus end as false, and only close(true) gives true. The pointer
    // refers into `answer`, which has to stay alive until the return.
    const bool* confirmed = std::any_cast<bool>(&answer);
    co_return confirmed != nullptr&&* confirmed;
}

// Purely informative and to be shown only after a successful deletion. The wait ends when the
// sheet is closed, by whichever way, and no value is returned.
QCoro::Task<> showAccountDeletedSheet(QWidget* context)
{
    VaskBodyBuilder body = [](VaskSheetScope&) -> QWidget* {
        auto* text = new AboutText(u"已完成注销操作，账号及关联数据已删除。\n\n如有需要，可重新注册使用。"_s,
                                   15, AboutInk::Strong);
        text->setObjectName(u"accountDeletedText"_s);
        return text;
    };
    QCoro::Task<std::any> showing =
        showAboutSheet(context, std::move(body), AboutGlyph::Check, u"注销完成"_s,
                       {VaskAction::closing(u"知道了"_s, VaskActionStyle::Primary)});
    co_await std::move(showing);
}
