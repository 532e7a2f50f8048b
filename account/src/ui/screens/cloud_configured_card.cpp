/*
 * Shows a configured cloud credential as a card with icon, name, badge and place, and asks for
 * confirmation before cloud sync is turned off. The card looks up the credential's type in the
 * provider registry and builds its texts once, in the constructor. The question is a coroutine: it
 * composes the warning, opens a sheet and resumes with the user's answer. It only reports that
 * answer; acting on it is left to the caller.
 */
#include "account/src/ui/screens/cloud_configured_card.h"

#include "account/src/ui/screens/auth_widgets.h"
#include "account/src/ui/screens/cloud_credential_form.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QFont cloudCardFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    return vaskPixelFont(VaskStyle::of(nullptr).body(), pixels, weight);
}

// The type's icon on a square tinted with the primary colour.
class CloudTypeIcon : public QWidget {
public:
    CloudTypeIcon(VaskGlyph glyph, QWidget* parent)
        : QWidget(parent)
        , glyph_(glyph)
    {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VaskStyle style = VaskStyle::of(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(vaskFaded(style.primary, 0.10));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        // Centred in the 44 px square: (44 - 22) / 2 = 11.
        drawVaskGlyph(painter, glyph_, QRectF(11, 11, 22, 22), style.primary);
    }

private:
    VaskGlyph glyph_;
};

} // namespace

CloudConfiguredCard::CloudConfiguredCard(const CloudCredential& credential, QWidget* parent)
    : CloudPanel(parent)
{
    setObjectName(u"cloudConfiguredCard"_s);
    // Empty when the registry has no entry for the type; the icon then falls back to the general
    // cloud glyph.
    const std::optional<CloudProviderAdapter> adapter = CloudProviderRegistry::byId(credential.type());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(14);
    row->addWidget(new CloudTypeIcon(adapter ? cloudProviderGlyph(adapter->icon) : VaskGlyph::Cloud, this), 0,
                   Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    // The minimum width below is measured with this same font; change both together, or the name
    // may no longer fit on its line.
    name_ = new AuthText(cloudCredentialTypeName(credential), cloudCardFont(16, QFont::DemiBold),
                         AuthInk::Strong, this);
    name_->setObjectName(u"cloudConfiguredName"_s);
    // One line: the name is short and the badge follows it.
    name_->setMinimumWidth(QFontMetrics(cloudCardFont(16, QFont::DemiBold)).horizontalAdvance(name_->text()) +
                           4);
    heading->addWidget(name_);
    badge_ = new CloudLockedBadge(this);
    heading->addWidget(badge_, 0, Qt::AlignVCenter);
    // Takes the spare width, so the badge stays next to the name.
    heading->addStretch(1);
    column->addLayout(heading);
    place_ = new AuthText(cloudCredentialPlace(credential), cloudCardFont(13), AuthInk::Secondary, this);
    place_->setObjectName(u"cloudConfiguredPlace"_s);
    column->addWidget(place_);
    row->addLayout(column, 1);
}

QString cloudTurnOffText(const CloudCredential& credential, bool signedIn)
{
    const std::optional<CloudProviderAdapter> adapter = CloudProviderRegistry::byId(credential.type());
    // Signed in, the text warns that other apps share the credential and lose their sync too;
    // otherwise it says that the credential is kept on this device only.
    const QString shared = signedIn ? u"云盘凭据是所有Tovani App 共享的，关闭会影响其他 App 的云同步。"_s
                                    : u"凭据只保存在本机，不影响其他设备或其他 App。"_s;
    // With the display name X the last paragraph reads 确定关闭（X）？, and for an unknown type 确定关闭？
    // without brackets.
    const QString named = adapter ? u"（"_s + adapter->displayName + u"）"_s : QString();
    return QStringList{
        u"关闭后本地数据不会被删除，但不再同步到云端。"_s,
        u"如之后改用其他云盘重新配置：本地数据会重新上传到新云盘，原云端数据不会迁移也不会删除。"_s, shared,
        u"确定关闭"_s + named + u"？"_s}
        .join(u"\n\n"_s);
}

// The credential is taken by value, so the coroutine holds its own copy and does not depend on the
// caller's object while it is suspended.
QCoro::Task<bool> askCloudTurnOff(QWidget* context, CloudCredential credential, bool signedIn)
{
    const QString text = cloudTurnOffText(credential, signedIn);
    // The text is captured by copy but the context only as a pointer, so that widget must still
    // exist when the sheet builds its body.
    VaskBodyBuilder body = [context, text](VaskSheetScope&) -> QWidget* {
        const VaskStyle style = VaskStyle::of(context);
        auto* paragraphs = new VaskText(text, style.bodyLarge(), style.onSurfaceVariant);
        paragraphs->setObjectName(u"cloudTurnOffText"_s);
        return paragraphs;
    };
    VaskSheetOptions options;
    options.title = u"关闭云同步"_s;
    options.closable = VaskClosable::Prompted;
    // The last argument of each action is the answer the sheet returns: false for cancelling, true
    // for turning off.
    options.actions = {VaskAction::closing(u"取消"_s, VaskActionStyle::Secondary, false),
                       VaskAction::closing(u"关闭云同步"_s, VaskActionStyle::DangerFilled, true)};
    QCoro::Task<std::optional<bool>> asking =
        showVaskSheet<bool>(context, std::move(body), std::move(options));
    const std::optional<bool> answer = co_await std::move(asking);
    // No answer counts as a refusal, so only the explicit choice of turning off yields true.
    co_return answer.value_or(false);
}
