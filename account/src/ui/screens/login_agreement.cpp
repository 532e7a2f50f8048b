/*
 * Gets the user's consent to the two legal texts in two separate ways. LoginAgreementRow is a
 * check box with links for a form, and its answer lives in the box alone. askLoginConsent() opens
 * a sheet, waits and returns the answer to its caller without touching a row. The row's colours
 * are written into its rich text, so the text is rebuilt whenever they may have changed.
 */
#include "account/src/ui/screens/login_agreement.h"

#include "account/src/ui/browser/tovani_browser.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_link_row.h"
#include "account/src/ui/vask_style.h"
#include "account/src/ui/vask_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Paints no text, so the accessible name is what a screen reader has to go by. Tab focus alone
// means a click toggles the box without taking focus from an input.
AuthCheckBox::AuthCheckBox(QWidget* parent)
    : HoverButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // paintEvent() draws at fixed coordinates, so a stretched widget would leave the box in its
    // top left corner.
    setFixedSize(sizeHint());
    setAccessibleName(u"同意用户协议和隐私政策"_s);
}

void AuthCheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    // The box spans 4 to 20 both ways and leaves a clickable margin around it. The outline is
    // inset to 4.5 and 19.5, and the tick's points are absolute, so they have to move with the
    // box.
    const QRectF box(4, 4, 16, 16);
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (isChecked()) {
        painter.fillPath(shape, style.primary);
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF{QPointF(8, 12.2), QPointF(10.8, 15), QPointF(16, 9)});
        // A checked box has no outline and no hover look; the code below is for the unchecked
        // state.
        return;
    }
    painter.setPen(QPen(isHovered() ? style.primary : style.onSurfaceVariant, 1.4));
    painter.drawPath(shape);
}

LoginAgreementRow::LoginAgreementRow(QString agreementUrl, QString privacyUrl, QWidget* parent)
    : QWidget(parent)
    , agreementUrl_(std::move(agreementUrl))
    , privacyUrl_(std::move(privacyUrl))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    check_ = new AuthCheckBox(this);
    check_->setObjectName(u"loginAgreementCheck"_s);
    row->addWidget(check_, 0, Qt::AlignVCenter);
    links_ = new QLabel(this);
    links_->setObjectName(u"loginAgreementLinks"_s);
    links_->setTextFormat(Qt::RichText);
    links_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    links_->setFont(vaskPixelFont(VaskStyle::of(nullptr).body(), 12));
    connect(links_, &QLabel::linkActivated, this, &LoginAgreementRow::openLink);
    row->addWidget(links_, 1, Qt::AlignVCenter);
    // Needs links_, so it comes last. It also gives the label its text, which is not set anywhere
    // else.
    restyle();
}

bool LoginAgreementRow::isAgreed() const
{
    return check_->isChecked();
}

void LoginAgreementRow::setAgreed(bool agreed)
{
    check_->setChecked(agreed);
}

// The link carries a short key and not an address. Any key other than "agreement" selects the
// privacy policy, and a blank address makes the click do nothing.
void LoginAgreementRow::openLink(const QString& link)
{
    const QString& url = link == u"agreement"_s ? agreementUrl_ : privacyUrl_;
    if (!url.trimmed().isEmpty())
        TovaniBrowser::open(this, url, link == u"agreement"_s ? u"用户协议"_s : u"隐私政策"_s);
}

// restyle() sets the label's text and no palette, so it cannot trigger this event again.
void LoginAgreementRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

// The constructor may have run before the row stood in its final parent, so the style is read
// again when it is shown.
void LoginAgreementRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    restyle();
}

void LoginAgreementRow::restyle()
{
    const VaskStyle style = VaskStyle::of(this);
    const QString link = u"<a href=\"%1\" style=\"color:%2; text-decoration:none;\">%3</a>"_s;
    const QString primary = style.primary.name();
    // The arguments are inserted in one pass, so a `%` sequence inside a finished link is not
    // taken for another placeholder. The links hold the keys that openLink() compares.
    links_->setText(u"<span style=\"color:%1;\">我已阅读并同意 %2 和 %3</span>"_s.arg(
        style.onSurfaceVariant.name(), link.arg(u"agreement"_s, primary, u"用户协议"_s),
        link.arg(u"privacy"_s, primary, u"隐私政策"_s)));
}

// The addresses are taken by value, so the coroutine keeps its own copies while it is suspended.
// `context` is a bare pointer and has to be alive when the sheet's body is built.
QCoro::Task<bool> askLoginConsent(QWidget* context, QString agreementUrl, QString privacyUrl)
{
    // Captures copies of the addresses, so the builder does not depend on the moment at which the
    // sheet calls it.
    VaskBodyBuilder body = [context, agreementUrl, privacyUrl](VaskSheetScope&) -> QWidget* {
        const VaskStyle style = VaskStyle::of(context);
        const TovaniAccountTheme theme = vaskAccountTheme();
        auto* content = new QWidget;
        content->setObjectName(u"loginConsent"_s);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(
            new VaskText(u"感谢您使用Tovani账号。请阅读并同意以下协议，我们将依法保护您的个人信息："_s,
                         vaskPixelFont(style.body(), 13), style.onSurfaceVariant, 0, content));
        column->addSpacing(4);
        // One look for both rows, so the two documents appear with equal weight.
        const VaskLinkRowLook look{vaskPixelFont(style.body(), 13, QFont::DemiBold),
                                   style.primary,
                                   style.primary,
                                   theme.textTertiary(style.dark),
                                   Qt::transparent,
                                   40};
        auto* agreement =
            new VaskLinkRow(VaskGlyph::Document, u"《用户协议》"_s, agreementUrl, look, content);
        agreement->setObjectName(u"loginConsentAgreement"_s);
        column->addWidget(agreement);
        auto* privacy = new VaskLinkRow(VaskGlyph::Document, u"《隐私政策》"_s, privacyUrl, look, content);
        privacy->setObjectName(u"loginConsentPrivacy"_s);
        column->addWidget(privacy);
        return content;
    };
    VaskSheetOptions options;
    options.title = u"服务协议与隐私政策"_s;
    options.closable = VaskClosable::Prompted;
    // Three short rows: nothing to scroll.
    options.contentScrolls = false;
    // The last argument is the answer each button gives: true for agreeing, false for declining.
    options.actions = {VaskAction::closing(u"已阅读并同意"_s, VaskActionStyle::Primary, true),
                       VaskAction::closing(u"不同意"_s, VaskActionStyle::Secondary, false)};
    QCoro::Task<std::optional<bool>> asking =
        showVaskSheet<bool>(context, std::move(body), std::move(options));
    const std::optional<bool> answer = co_await std::move(asking);
    // A sheet that ends without either button gives no value, which counts as not agreed: consent
    // needs the explicit true.
    co_return answer.value_or(false);
}
