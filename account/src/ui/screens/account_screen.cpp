/*
 * Draws the account page as a top bar built once and a body that is thrown away and built anew
 * whenever the session notifier reports a change. Refreshes run as coroutines and drop their
 * results: what they read comes back through that same signal, so rebuild() is the one place that
 * turns session state into widgets. A second signal, the signed-in flag, triggers one more server
 * read after a sign-in. The login and details pages are pushed on the page host and get the same
 * container, so their changes reach this page without a callback.
 */
#include "account/src/ui/screens/account_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/providers/account_providers.h"
#include "account/src/ui/avatar/tovani_avatar.h"
#include "account/src/ui/screens/account_info_screen.h"
#include "account/src/ui/screens/account_widgets.h"
#include "account/src/ui/screens/auth_widgets.h"
#include "account/src/ui/screens/login_screen.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kAccountScreenTag = u"AccountScreen"_s;

QFont accountFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    return vaskPixelFont(VaskStyle::of(nullptr).body(), pixels, weight);
}

// The page's own colour for a card: white on paper, a lifted tone at night.
QColor accountCardColor(bool dark)
{
    // Alpha 16 of 255 is about 6 % white, so at night the card is only slightly lighter than the
    // page behind it.
    return dark ? QColor(255, 255, 255, 16) : QColor(Qt::white);
}

// A grey person in a light circle of radius 28: the signed-out header's picture.
class SignedOutBadge : public QWidget {
public:
    explicit SignedOutBadge(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(56, 56);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Asked at each paint, so the badge holds no colour that could go stale.
        const bool dark = accountIsDark(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor(255, 255, 255, 24) : QColor(0, 0, 0, 12));
        painter.drawEllipse(QRectF(rect()));
        // (56 - 20) / 2 = 18 on each side centres the glyph in the circle.
        const QRectF glyph(18, 18, 20, 20);
        drawVaskGlyph(painter, VaskGlyph::Person, glyph, vaskAccountTheme().textSecondary(dark));
    }
};

} // namespace

AccountScreen::AccountScreen(ProviderContainer& account, AccountScreenOptions options, QWidget* parent)
    : QWidget(parent)
    , account_(account)
    , options_(std::move(options))
{
    setObjectName(u"accountScreen"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 12);
    column->setSpacing(12);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    title_ = new AuthText(u"账号与权益"_s, accountFont(20, QFont::DemiBold), AuthInk::Strong);
    bar->addWidget(title_, 1, Qt::AlignVCenter);
    refresh_ = new AccountIconButton(AccountGlyph::Refresh, u"刷新"_s, 36);
    refresh_->setObjectName(u"accountRefresh"_s);
    connect(refresh_, &QAbstractButton::clicked, this,
            [this] { startDetached(refreshFromButton(), kAccountScreenTag); });
    bar->addWidget(refresh_, 0, Qt::AlignVCenter);
    column->addLayout(bar);

    bodyArea_ = new QVBoxLayout;
    bodyArea_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bodyArea_, 1);

    SessionNotifier& sessions = account_.read(sessionProvider);
    connect(&sessions, &Notifier::changed, this, &AccountScreen::rebuild);
    ValueNotifier<bool>& loggedIn = account_.read(isLoggedInProvider);
    // Taken before connecting, so a session that already exists is not mistaken for a new sign-in;
    // the first showing refreshes that one.
    signedIn_ = loggedIn.state();
    connect(&loggedIn, &Notifier::changed, this, &AccountScreen::followSignIn);
    // Needs refresh_ to exist. card_ is still null here, so this only colours the button and the
    // body is built once, by the next call.
    restyle();
    rebuild();
}

QStringList AccountScreen::cardTexts() const
{
    QStringList texts;
    // No card stands while the session loads or has failed, which gives an empty list.
    if (card_ == nullptr)
        return texts;
    for (const VaskText* text : card_->findChildren<VaskText*>())
        texts.append(text->text());
    return texts;
}

void AccountScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again when the page is uncovered or its window restored; only the first one
    // counts as the opening.
    if (opened_)
        return;
    opened_ = true;
    // After the first frame.
    QTimer::singleShot(0, this, &AccountScreen::refreshOnOpen);
}

void AccountScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void AccountScreen::restyle()
{
    // The button outlives rebuilds and is recoloured in place. The card's widgets received their
    // colours when they were built, so they have to be made again.
    refresh_->setColor(VaskStyle::of(this).onSurface);
    if (card_ != nullptr)
        rebuild();
}

void AccountScreen::refreshOnOpen()
{
    // Shared by the first showing and by followSignIn(). If a sign-in arrives before the queued
    // call, it reads the session first and the queued call then stops here, so one request goes
    // out.
    if (refreshedOnOpen_)
        return;
    // Set before the session check: an opening without a session uses up its turn, and
    // followSignIn() clears the flag later.
    refreshedOnOpen_ = true;
    SessionNotifier& sessions = account_.read(sessionProvider);
    if (!sessions.session())
        return;
    // The notifier is passed as a parameter, not captured: the lambda object is gone after this
    // statement, while the coroutine's frame keeps its parameters. Nothing in it touches the
    // screen.
    startDetached(
        [](SessionNotifier& notifier) -> QCoro::Task<> {
            const std::optional<AccountSession> fresh = co_await notifier.refreshSession();
            Q_UNUSED(fresh);
        }(sessions),
        kAccountScreenTag);
}

void AccountScreen::followSignIn()
{
    const bool signedIn = account_.read(isLoggedInProvider).state();
    // Only the step from false to true counts. True to true does nothing, and true to false is
    // just remembered, so that the next sign-in is seen again.
    const bool cameIn = signedIn && !signedIn_;
    signedIn_ = signedIn;
    if (!cameIn)
        return;
    refreshedOnOpen_ = false;
    refreshOnOpen();
}

QCoro::Task<> AccountScreen::refreshFromButton()
{
    // A click during a running refresh ends here without a second request.
    if (refreshing_)
        co_return;
    refreshing_ = true;
    refresh_->setBusy(true);
    QCoro::Task<> refreshing = refresh();
    // The lines below touch members, so the wait is bound to this screen. refresh() catches
    // standard exceptions itself, so a failed read still gets to the lines that release the
    // button.
    co_await boundTo(this, std::move(refreshing));
    refreshing_ = false;
    refresh_->setBusy(false);
}

QCoro::Task<> AccountScreen::refresh()
{
    // The container outlives the screen: the two reads finish even when the screen goes.
    SessionNotifier& sessions = account_.read(sessionProvider);
    // Both references are fetched before the first wait, so nothing after it needs `this`.
    AppConfigNotifier& config = account_.read(appConfigProvider);
    try {
        const std::optional<AccountSession> fresh = co_await sessions.refreshSession();
        Q_UNUSED(fresh);
        // Runs only after the session read; if that throws, the configuration is not read this
        // time.
        co_await config.refresh();
    } catch (const std::exception&) {
        logCaught(kAccountScreenTag, u"refresh failed: "_s, {.level = LogLevel::Warn});
    }
}

void AccountScreen::rebuild()
{
    // The change may come from a click inside this very body, so it is deleted later, from the
    // event loop. Hiding it now keeps the old and new bodies from showing together.
    if (body_ != nullptr) {
        body_->hide();
        body_->deleteLater();
    }
    // The old widgets still live until that deletion, so these pointers would not clear themselves
    // yet. The builders below set again the ones their body has.
    card_ = nullptr;
    login_ = nullptr;
    details_ = nullptr;
    retry_ = nullptr;
    avatar_ = nullptr;

    const SessionState& state = account_.read(sessionProvider).state();
    // Loading wins over an error, and the session is looked at only when neither holds.
    if (state.isLoading()) {
        auto* holder = new QWidget;
        auto* centre = new QVBoxLayout(holder);
        centre->addWidget(new AccountProgressRing(32, VaskStyle::of(this).primary), 0, Qt::AlignCenter);
        body_ = holder;
    } else if (state.hasError()) {
        body_ = buildFailure();
    } else {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        auto* content = new QWidget;
        content->setAutoFillBackground(false);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 4, 0, 12);
        const std::optional<AccountSession> session = account_.read(sessionProvider).session();
        column->addWidget(session ? buildSignedInCard() : buildSignedOutCard());
        // Takes the spare height, so the card stays at the top.
        column->addStretch(1);
        scroll->setWidget(content);
        body_ = scroll;
    }
    bodyArea_->addWidget(body_);
}

QWidget* AccountScreen::buildSignedInCard()
{
    // Dereferenced unchecked: rebuild() calls this only after finding a session.
    const AccountSession session = *account_.read(sessionProvider).session();
    const auto [from, to] = vaskAccountTheme().heroGradient();
    auto* card = new AccountCard(22);
    card->setObjectName(u"accountHeaderCard"_s);
    card->setGradient(from, to);
    card->setOnTap([this] { openDetails(); });
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(14);
    avatar_ = new TovaniAvatar(account_.read(avatarStoreProvider), 27, accountInitial(session),
                               {.foreground = QColor(Qt::white), .background = QColor(255, 255, 255, 46)});
    // The avatar, and the two texts below, let the mouse through, so a tap on them lands on the
    // card and opens the details like a tap beside them.
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = new VaskText(accountDisplayName(session), accountFont(17, QFont::Bold), Qt::white, 1);
    // Alpha 178 of 255, about 70 %, sets the address back behind the fully white name.
    auto* email = new VaskText(session.email, accountFont(12), QColor(255, 255, 255, 178), 1);
    for (QWidget* text : {static_cast<QWidget*>(name), static_cast<QWidget*>(email)}) {
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(text);
    }
    row->addLayout(texts, 1);
    auto* arrow = new AccountIconButton(AccountGlyph::Chevron, u"账号详情"_s, 36);
    arrow->setObjectName(u"accountDetailsArrow"_s);
    arrow->setColor(Qt::white);
    // The arrow takes its own clicks, so it needs its own connection to the same target as the
    // card.
    connect(arrow, &QAbstractButton::clicked, this, &AccountScreen::openDetails);
    row->addWidget(arrow, 0, Qt::AlignVCenter);
    details_ = arrow;
    card_ = card;
    return card;
}

QWidget* AccountScreen::buildSignedOutCard()
{
    const bool dark = accountIsDark(this);
    const VaskStyle style = VaskStyle::of(this);
    auto* card = new AccountCard(22);
    card->setObjectName(u"accountHeaderCard"_s);
    card->setFill(accountCardColor(dark), vaskAccountTheme().softBorder(dark));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(14);
    row->addWidget(new SignedOutBadge, 0, Qt::AlignVCenter);
    // Stretch 1 gives the text the spare width and pushes the button to the end of the row.
    row->addWidget(new VaskText(u"未登录"_s, accountFont(16, QFont::DemiBold), style.onSurface, 1), 1,
                   Qt::AlignVCenter);
    auto* login =
        new VaskButton(u"登录"_s, VaskButton::Kind::Filled, Qt::white, style.primary, style.onSurface);
    login->setObjectName(u"accountLogin"_s);
    login->setFont(accountFont(13, QFont::DemiBold));
    login->setFixedHeight(36);
    login->setMinimumWidth(72);
    connect(login, &QAbstractButton::clicked, this, &AccountScreen::openLogin);
    row->addWidget(login, 0, Qt::AlignVCenter);
    login_ = login;
    card_ = card;
    return card;
}

QWidget* AccountScreen::buildFailure()
{
    const bool dark = accountIsDark(this);
    const QColor grey = vaskAccountTheme().textTertiary(dark);
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->addStretch(1);
    auto* icon = new AccountIconButton(AccountGlyph::ErrorMark, QString(), 48);
    icon->setGlyphSize(44);
    icon->setColor(grey);
    // An icon button used as a plain picture: disabled so that it cannot be clicked, with the
    // normal cursor over it.
    icon->setEnabled(false);
    icon->setCursor(Qt::ArrowCursor);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(new VaskText(u"加载失败"_s, accountFont(14), grey, 1), 0, Qt::AlignHCenter);
    const VaskStyle style = VaskStyle::of(this);
    auto* retry =
        new VaskButton(u"重试"_s, VaskButton::Kind::Text, style.primary, Qt::transparent, style.onSurface);
    retry->setObjectName(u"accountRetry"_s);
    // Any state change this causes replaces the whole body, including this button.
    connect(retry, &QAbstractButton::clicked, this, [this] { startDetached(refresh(), kAccountScreenTag); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    retry_ = retry;
    return holder;
}

void AccountScreen::openLogin()
{
    TovaniPageHost::open(this, new LoginScreen(account_));
}

void AccountScreen::openDetails()
{
    // Passes a copy of the options, so the details can be opened again with the same ones.
    TovaniPageHost::open(this, new AccountInfoScreen(account_, options_));
}
