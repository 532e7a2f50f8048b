/*
 * Holds the app back until the user has agreed to the privacy policy and user agreement. The
 * constructor starts checkAgreed(), which reads a stored flag and leads either to showChild() or
 * to showConsentPage(). On the page, accepting runs agree(), which stores the flag and then shows
 * the child; declining runs confirmDecline(), which asks once more before quitting. The child is
 * built by its factory in showChild() and not earlier, so none of its code runs through this gate
 * before consent. showing_ records which of the two is up, and changeEvent() relies on it.
 */
#include "account/src/ui/privacy_consent_gate.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/providers/account_providers.h"
#include "account/src/ui/screens/legal_text_page.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_link_row.h"
#include "account/src/ui/vask_style.h"
#include "account/src/ui/vask_text.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kConsentTag = u"PrivacyConsentGate"_s;
constexpr int kConsentIconSize = 76;
constexpr qreal kConsentIconRadius = 18;
constexpr int kConsentPageMaxWidth = 480;

// The app's icon, or a tile with an app grid when the image cannot be loaded.
class ConsentAppIcon : public QWidget {
public:
    // The asset is a path inside the Qt resources. One that yields no image leaves image_ null,
    // and paintEvent() then draws the grid in the accent colour.
    ConsentAppIcon(const QString& asset, QColor accent, QWidget* parent)
        : QWidget(parent)
        , image_(u":/"_s + asset)
        , accent_(std::move(accent))
    {
        setFixedSize(kConsentIconSize, kConsentIconSize);
    }

    bool drawsDefault() const { return image_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), kConsentIconRadius, kConsentIconRadius);
        painter.setClipPath(tile);
        if (!image_.isNull()) {
            const QPixmap filled = image_.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding,
                                                 Qt::SmoothTransformation);
            // The scaled image covers the tile and may overhang on one axis; the source rectangle
            // drops half of the excess on each side. At ratio 1.5 the tile is 114 device pixels
            // wide, so a 256 × 128 image becomes 228 × 114 and is read from x = 57.
            const QRectF source((filled.width() - width() * devicePixelRatioF()) / 2,
                                (filled.height() - height() * devicePixelRatioF()) / 2,
                                width() * devicePixelRatioF(), height() * devicePixelRatioF());
            painter.drawPixmap(QRectF(rect()), filled, source);
            return;
        }
        QColor faded = accent_;
        faded.setAlphaF(0.12);
        painter.fillPath(tile, faded);
        // A 2 × 2 grid of rounded squares, 38 px across.
        const qreal cell = 16;
        const qreal gap = 6;
        // Centres the grid: in the 76 px tile the origin is 38 - 16 - 3 = 19, the second column
        // starts at 19 + 22 = 41 and ends at 57, which leaves 19 px on the far side too.
        const QPointF origin(width() / 2.0 - cell - gap / 2, height() / 2.0 - cell - gap / 2);
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                QPainterPath square;
                square.addRoundedRect(
                    QRectF(origin + QPointF(column * (cell + gap), row * (cell + gap)), QSizeF(cell, cell)),
                    4, 4);
                painter.fillPath(square, accent_);
            }
        }
    }

private:
    QPixmap image_;
    QColor accent_;
};

void flushAndQuit()
{
    // Flushed before the exit is requested, so that the record confirmDecline() has just logged is
    // included.
    UnifiedLog::flush();
    QCoreApplication::exit(0);
}

} // namespace

PrivacyConsentGate::PrivacyConsentGate(ProviderContainer& account, ChildFactory child, QWidget* parent,
                                       Quit quit)
    : QWidget(parent)
    , account_(account)
    , makeChild_(std::move(child))
    , quit_(quit ? std::move(quit) : Quit(flushAndQuit))
{
    setObjectName(u"privacyConsentGate"_s);
    // Until the flag is read: an empty page in the page's colour.
    setAutoFillBackground(true);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    // Must come after stack_ is set up: the task starts running inside this call, and if the flag
    // is there without a wait, the page or the child is added to stack_ before the constructor
    // returns.
    startDetached(checkAgreed(), kConsentTag);
}

// The version is part of the key, so raising it asks everyone again: appId "notes" with version 3
// gives "tovani_account_privacy_agreed_notes_v3", and a flag stored under "_v2" no longer counts.
QString PrivacyConsentGate::storageKey(const TovaniAccountConfig& config)
{
    return u"tovani_account_privacy_agreed_"_s + config.appId + u"_v"_s +
           QString::number(config.privacyVersion);
}

QCoro::Task<> PrivacyConsentGate::checkAgreed()
{
    // Starts as false, so a read that fails with a standard exception ends at the consent page: an
    // error can cost the user a repeated question but never counts as consent.
    bool agreed = false;
    try {
        const TovaniAccountConfig& config = account_.read(accountConfigProvider);
        SessionStorage& storage = account_.read(sessionStorageProvider);
        QCoro::Task<bool> reading = storage.getFlag(storageKey(config));
        agreed = co_await boundTo(this, std::move(reading));
    } catch (const OwnerGone&) {
        // The gate was destroyed during the read, so no member may be used from here on.
        co_return;
    } catch (const std::exception&) {
        logCaught(kConsentTag, u"check agreed error: "_s, {.level = LogLevel::Debug});
    }
    if (agreed)
        showChild();
    else
        showConsentPage();
}

// The flag is stored first and the child shown only after the write has succeeded, so a user who
// gets into the app this way won't be asked again for the same version at the next start.
QCoro::Task<> PrivacyConsentGate::agree()
{
    try {
        const TovaniAccountConfig& config = account_.read(accountConfigProvider);
        SessionStorage& storage = account_.read(sessionStorageProvider);
        QCoro::Task<> writing = storage.setFlag(storageKey(config));
        co_await boundTo(this, std::move(writing));
    } catch (const OwnerGone&) {
        co_return;
    } catch (...) {
        // The page stays; pressing again tries again.
        logCaught(kConsentTag, u"consent not stored: "_s, {.level = LogLevel::Warn});
        co_return;
    }
    showChild();
}

QCoro::Task<> PrivacyConsentGate::confirmDecline()
{
    VaskBodyBuilder body = [this](VaskSheetScope&) -> QWidget* {
        const VaskStyle style = VaskStyle::of(this);
        const QString product = account_.read(accountConfigProvider).productName;
        return new VaskText(u"不同意将无法使用"_s + (product.isEmpty() ? u"本应用"_s : product) +
                                u"，确定退出？"_s,
                            style.bodyLarge(), style.onSurfaceVariant);
    };
    VaskSheetOptions options;
    options.title = u"提示"_s;
    options.showClose = false;
    // The sheet can also be closed without pressing either action, which gives no value.
    options.closable = VaskClosable::Prompted;
    options.actions = {VaskAction::closing(u"再想想"_s, VaskActionStyle::Secondary, false),
                       VaskAction::closing(u"退出"_s, VaskActionStyle::DangerFilled, true)};
    QCoro::Task<std::optional<bool>> asking = showVaskSheet<bool>(this, std::move(body), std::move(options));
    std::optional<bool> quitting;
    try {
        quitting = co_await boundTo(this, std::move(asking));
    } catch (const OwnerGone&) {
        co_return;
    }
    // Only "退出" yields true. "再想想" gives false and a dismissed sheet gives nothing; both leave the
    // consent page as it is.
    if (quitting.value_or(false)) {
        UnifiedLog::info(kConsentTag, u"privacy declined, quitting"_s);
        quit_();
    }
}

void PrivacyConsentGate::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The page is drawn in the colours of the window it stands in: a new palette (a theme change,
    // a move into the window) draws it again.
    if (event->type() == QEvent::PaletteChange && showing_ == Showing::ConsentPage && page_) {
        // showConsentPage() overwrites page_, so the old page is remembered first. It is hidden
        // and deleted after the new one has become current, which leaves no moment without a page.
        QWidget* old = page_;
        showConsentPage();
        old->hide();
        old->deleteLater();
    }
}

void PrivacyConsentGate::showConsentPage()
{
    showing_ = Showing::ConsentPage;
    const TovaniAccountConfig& config = account_.read(accountConfigProvider);
    const TovaniAccountTheme& theme = config.theme;
    const VaskStyle style = VaskStyle::of(this);

    auto* page = new QWidget(this);
    page->setObjectName(u"privacyConsentPage"_s);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* holder = new QWidget(page);
    holder->setMaximumWidth(kConsentPageMaxWidth);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    // The stretches have factor 0 and the holder factor 1, so the holder takes all the width until
    // it reaches its maximum, and only then do the sides grow. A 1000 px wide gate leaves 952 px
    // inside the margins: 480 for the holder and 236 on each side.
    outer->addStretch();
    outer->addWidget(holder, 1);
    outer->addStretch();

    // Only the icon, texts and links scroll. The two buttons are added to the column below the
    // scroll area, so they stay in view in a low window.
    auto* scroll = new QScrollArea(holder);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* upper = new QWidget;
    upper->setAutoFillBackground(false);
    auto* content = new QVBoxLayout(upper);
    content->setContentsMargins(0, 32, 0, 16);
    content->setSpacing(12);
    // Together with the stretch at the end, this centres the content vertically when there is
    // height to spare.
    content->addStretch();
    auto* icon = new ConsentAppIcon(config.iconAsset, theme.primary, upper);
    icon->setObjectName(u"privacyConsentIcon"_s);
    content->addWidget(icon, 0, Qt::AlignHCenter);
    content->addSpacing(8);
    auto* name = new VaskText(config.productName, vaskPixelFont(style.body(), 26, QFont::Bold),
                              style.onSurface, 1, upper);
    name->setObjectName(u"privacyConsentName"_s);
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    content->addWidget(name, 0, Qt::AlignHCenter);
    auto* heading = new VaskText(u"隐私政策与用户协议"_s, vaskPixelFont(style.body(), 17, QFont::DemiBold),
                                 style.onSurface, 1, upper);
    heading->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    content->addWidget(heading, 0, Qt::AlignHCenter);
    content->addSpacing(4);
    auto* intro = new VaskText(
        u"欢迎使用"_s + config.productName +
            u"。在使用前，请您仔细阅读并同意以下协议。我们将依法收集、使用和保护您的个人信息。"_s,
        vaskPixelFont(style.body(), 14), theme.textSecondary(style.dark), 0, upper);
    intro->setObjectName(u"privacyConsentIntro"_s);
    content->addWidget(intro);
    content->addSpacing(8);
    const VaskLinkRowLook look{vaskPixelFont(style.body(), 15, QFont::Medium), style.onSurface, theme.primary,
                               theme.textTertiary(style.dark), theme.subtleFill(style.dark)};
    auto* agreement = new VaskLinkRow(VaskGlyph::Document, u"用户协议"_s, config.agreementUrl(), look, upper);
    agreement->setObjectName(u"privacyConsentAgreement"_s);
    // The configuration is read at the click and not captured, so the opener holds no reference to
    // this method's local config.
    agreement->setOpener([this, agreement] {
        openLegalText(agreement, account_.read(accountConfigProvider), LegalText::agreement);
    });
    content->addWidget(agreement);
    auto* privacy = new VaskLinkRow(VaskGlyph::Shield, u"隐私政策"_s, config.privacyUrl(), look, upper);
    privacy->setObjectName(u"privacyConsentPrivacy"_s);
    privacy->setOpener([this, privacy] {
        openLegalText(privacy, account_.read(accountConfigProvider), LegalText::privacy);
    });
    content->addWidget(privacy);
    content->addStretch();
    scroll->setWidget(upper);
    column->addWidget(scroll, 1);

    auto* accept = new VaskButton(u"同意并继续"_s, VaskButton::Kind::Filled, Qt::white, theme.primary,
                                  style.onSurface, holder);
    accept->setObjectName(u"privacyConsentAgree"_s);
    accept->setFont(style.label());
    accept->setFixedHeight(50);
    connect(accept, &QAbstractButton::clicked, this, [this] { startDetached(agree(), kConsentTag); });
    column->addWidget(accept);
    auto* decline = new VaskButton(u"不同意"_s, VaskButton::Kind::Text, theme.textSecondary(style.dark),
                                   Qt::transparent, style.onSurface, holder);
    decline->setObjectName(u"privacyConsentDecline"_s);
    decline->setFont(vaskPixelFont(style.body(), 15));
    decline->setFixedHeight(44);
    connect(decline, &QAbstractButton::clicked, this,
            [this] { startDetached(confirmDecline(), kConsentTag); });
    column->addWidget(decline);

    // The texts behind the links open over the page, and their back arrow returns to it.
    auto* pages = new TovaniPageStack(page, this);
    // page_ is the page stack and not the bare consent page, so hiding or deleting it takes both
    // away.
    page_ = pages;
    stack_->addWidget(pages);
    stack_->setCurrentWidget(pages);
}

void PrivacyConsentGate::showChild()
{
    // Set before the child is created and added, so that a palette change arriving meanwhile
    // doesn't make changeEvent() build the consent page again.
    showing_ = Showing::Child;
    // Without a factory child_ is null and nothing is added to the stack.
    QWidget* child = makeChild_ ? makeChild_(this) : nullptr;
    child_ = child;
    if (child) {
        stack_->addWidget(child);
        stack_->setCurrentWidget(child);
    }
    // There is no page when the flag was already stored at the start. Otherwise it is deleted
    // later and not at once, because agree() may still be running inside the click of a button on
    // that page.
    if (page_) {
        page_->hide();
        page_->deleteLater();
    }
}
