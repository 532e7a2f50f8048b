/*
 * Shows the signed-in account and runs the actions on it: editing the nickname and avatar,
 * changing the password, copying values and signing out. The session notifier is the source of
 * truth: its changed signal and palette changes both lead to rebuild, which replaces everything
 * under the title bar and does not patch single widgets. Clicks start coroutines through
 * startDetached; these open a sheet or page, await its answer and then act on the session or the
 * avatar store. Handlers must therefore copy what they need or read it afresh, because the session
 * a body was built from is gone by then.
 */
#include "account/src/ui/screens/account_info_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/providers/account_providers.h"
#include "account/src/ui/avatar/avatar_crop_page.h"
#include "account/src/ui/avatar/avatar_preview.h"
#include "account/src/ui/avatar/tovani_avatar.h"
#include "account/src/ui/screens/account_info_rows.h"
#include "account/src/ui/screens/auth_widgets.h"
#include "account/src/ui/screens/forgot_password_screen.h"
#include "account/src/ui/screens/legal_text_page.h"
#include "account/src/ui/screens/nickname_sheet.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/ui/vask_style.h"

#include <QClipboard>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The tag passed to startDetached with each coroutine this screen starts.
const QString kInfoTag = u"AccountInfoScreen"_s;

QFont infoFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    return vaskPixelFont(VaskStyle::of(nullptr).body(), pixels, weight);
}

// The circle with the initial when the avatar cannot be edited.
class InitialCircle : public QWidget {
public:
    explicit InitialCircle(QString initial, QWidget* parent = nullptr)
        : QWidget(parent)
        , initial_(std::move(initial))
    {
        // A square of 64 makes the ellipse drawn into rect() a circle.
        setFixedSize(64, 64);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VaskStyle style = VaskStyle::of(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(vaskAccountTheme().subtleFill(style.dark));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(style.primary);
        painter.setFont(infoFont(24, QFont::DemiBold));
        painter.drawText(rect(), Qt::AlignCenter, initial_);
    }

private:
    QString initial_;
};

// A card of rows with hairlines between them.
QWidget* infoCard(const QList<QWidget*>& rows, bool dark)
{
    auto* card = new AccountCard(16);
    // On a dark ground the card is white at an alpha of 16 out of 255, about 6%, so the page shows
    // through; on a light one it is solid white.
    card->setFill(dark ? QColor(255, 255, 255, 16) : QColor(Qt::white), vaskAccountTheme().softBorder(dark));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    for (int index = 0; index < rows.size(); ++index) {
        // A line goes before each row but the first, so two rows get one line and a single row
        // gets none.
        if (index > 0) {
            auto* line = vaskDivider(vaskAccountTheme().softBorder(dark), card);
            line->setContentsMargins(16, 0, 16, 0);
            column->addWidget(line);
        }
        // The rows arrive without a parent; adding them to the card's layout makes them its
        // children, so they are deleted with the card.
        column->addWidget(rows[index]);
    }
    return card;
}

QWidget* infoCaption(const QString& text, bool dark)
{
    auto* caption =
        new VaskText(text, infoFont(12, QFont::DemiBold), vaskAccountTheme().textSecondary(dark), 1);
    caption->setContentsMargins(4, 0, 0, 0);
    return caption;
}

} // namespace

// Builds the rows as plain data for buildDetails. A missing value becomes a dash and is marked as
// not copyable in the same step, so the dash itself cannot land on the clipboard. The registration
// date is not copyable in any case.
QList<AccountDetailRow> accountDetailRows(const AccountSession& session)
{
    const auto orDash = [](const QString& value) {
        return value.isEmpty() ? u"-"_s : value;
    };
    // A time below 1 counts as unknown; formatting 0 would give a date around the start of 1970.
    // Other values are shown as a day in the local time zone.
    const QString created = session.createdAt < 1
                                ? u"-"_s
                                : QDateTime::fromMSecsSinceEpoch(session.createdAt).toString(u"yyyy-MM-dd"_s);
    return {{u"用户 ID"_s, orDash(session.userid), !session.userid.isEmpty()},
            {u"注册时间"_s, created, false},
            {u"设备 ID"_s, orDash(session.deviceId), !session.deviceId.isEmpty()}};
}

// Builds the title bar once and leaves the rest to rebuild. `account` is kept by reference and
// read for as long as the screen lives, so the container has to outlive it.
AccountInfoScreen::AccountInfoScreen(ProviderContainer& account, AccountScreenOptions options,
                                     QWidget* parent)
    : QWidget(parent)
    , account_(account)
    , options_(std::move(options))
{
    setObjectName(u"accountInfoScreen"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(8);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(6);
    back_ = new AuthBackButton;
    back_->setObjectName(u"accountInfoBack"_s);
    connect(back_, &QAbstractButton::clicked, this, [this] { TovaniPageHost::close(this); });
    bar->addWidget(back_, 0, Qt::AlignVCenter);
    bar->addWidget(new AuthText(u"账号信息"_s, infoFont(20, QFont::DemiBold), AuthInk::Strong), 1,
                   Qt::AlignVCenter);
    column->addLayout(bar);
    // This layout has to exist before the first rebuild, which adds the body to it. The title bar
    // lies outside it and so survives later rebuilds.
    bodyArea_ = new QVBoxLayout;
    bodyArea_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bodyArea_, 1);

    // Signing in or out and other session changes arrive here, so the methods that change the
    // session do not refresh the screen themselves.
    connect(&account_.read(sessionProvider), &Notifier::changed, this, &AccountInfoScreen::rebuild);
    rebuild();
}

void AccountInfoScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The colours are handed to the widgets when they are built, so a theme switch needs a new
    // body. The null check covers a palette change that arrives before the constructor has built
    // one.
    if (event->type() == QEvent::PaletteChange && body_ != nullptr)
        rebuild();
}

// Finds a row by its label, for example "设备 ID". It gives null for an unknown label, and also when
// signed out, since that body has no detail rows.
QAbstractButton* AccountInfoScreen::detailRow(const QString& label) const
{
    if (body_ == nullptr)
        return nullptr;
    for (QAbstractButton* row : body_->findChildren<AccountDetailRowButton*>()) {
        if (row->text() == label)
            return row;
    }
    return nullptr;
}

// Collects the texts under the title bar from the widgets themselves, so what is only painted,
// such as the initial in its circle, is not included.
QStringList AccountInfoScreen::bodyTexts() const
{
    QStringList texts;
    if (body_ == nullptr)
        return texts;
    for (QWidget* part : body_->findChildren<QWidget*>()) {
        if (auto* text = qobject_cast<VaskText*>(part))
            texts.append(text->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(part))
            texts.append(button->text());
        // A detail row is a button as well, so its label has been added above and its value
        // follows as a second entry.
        if (auto* row = qobject_cast<AccountDetailRowButton*>(part))
            texts.append(row->value());
    }
    return texts;
}

// Replaces the whole body with one for the current session, or with a short notice when there is
// none. The members that point into the body are set again as the signed-in parts are built, so do
// not hold on to these widgets across a session or palette change.
void AccountInfoScreen::rebuild()
{
    if (body_ != nullptr) {
        // Deletion waits for the event loop, in case one of the old widgets is still handling the
        // event that led here. Hiding at once keeps the old body from showing beside the new one
        // until then.
        body_->hide();
        body_->deleteLater();
    }
    const std::optional<AccountSession> session = account_.read(sessionProvider).session();
    // Signed out, the method ends in this branch, so the builders below can take a session for
    // granted.
    if (!session) {
        const VaskStyle style = VaskStyle::of(this);
        auto* holder = new QWidget;
        auto* centre = new QVBoxLayout(holder);
        centre->addWidget(new VaskText(u"未登录"_s, infoFont(15), style.onSurfaceVariant, 1), 0,
                          Qt::AlignCenter);
        body_ = holder;
        bodyArea_->addWidget(body_);
        return;
    }
    const bool dark = accountIsDark(this);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the viewport's width and fill its height; the stretch at the end of
    // the column then takes the spare room below the links.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(4, 4, 4, 16);
    column->setSpacing(10);
    column->addWidget(buildHero(*session));
    column->addSpacing(6);
    column->addWidget(infoCaption(u"账号与安全"_s, dark));
    column->addWidget(buildActions(*session));
    column->addSpacing(6);
    column->addWidget(infoCaption(u"账号凭证"_s, dark));
    column->addWidget(buildDetails(*session));
    column->addSpacing(10);
    const QColor danger = accountDangerColor(dark);
    auto* logout = new VaskButton(u"退出登录"_s, VaskButton::Kind::Outlined, danger, Qt::transparent, danger);
    logout->setObjectName(u"accountLogout"_s);
    logout->setFont(infoFont(15, QFont::DemiBold));
    logout->setFixedHeight(50);
    // The click handler returns at once, while the coroutine goes on through the sheet and the
    // sign-out.
    connect(logout, &QAbstractButton::clicked, this, [this] { startDetached(confirmLogout(), kInfoTag); });
    column->addWidget(logout);
    logout_ = logout;
    column->addWidget(buildLegal());
    column->addStretch(1);
    // Set last, once the content has its layout and widgets; Qt expects the layout to be in place
    // before setWidget.
    scroll->setWidget(content);
    body_ = scroll;
    bodyArea_->addWidget(body_);
}

// Builds the top card. avatarTarget_ is set in both branches, to the tappable avatar or to the
// plain circle, while avatar_ is set only when editing is allowed.
QWidget* AccountInfoScreen::buildHero(const AccountSession& session)
{
    const bool dark = accountIsDark(this);
    auto* card = new AccountCard(16);
    card->setObjectName(u"accountInfoHero"_s);
    card->setFill(dark ? QColor(255, 255, 255, 16) : QColor(Qt::white), vaskAccountTheme().softBorder(dark));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(14);
    const QString initial = accountInitial(session);
    if (options_.avatarEditable) {
        avatar_ = new TovaniAvatar(account_.read(avatarStoreProvider), 32, initial,
                                   {.foreground = VaskStyle::of(this).primary, .onTap = [this] {
                                        startDetached(avatarTapped(), kInfoTag);
                                    }});
        avatar_->setToolTip(u"头像"_s);
        avatarTarget_ = avatar_;
    } else {
        avatarTarget_ = new InitialCircle(initial);
    }
    row->addWidget(avatarTarget_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    // This stretch and its twin below the e-mail keep the two lines centred against the avatar.
    texts->addStretch(1);
    texts->addWidget(new VaskText(accountDisplayName(session), infoFont(16, QFont::DemiBold),
                                  VaskStyle::of(this).onSurface, 1));
    auto* email = new AccountCopyableText(session.email);
    email->setObjectName(u"accountInfoEmail"_s);
    // The address is captured by value: `session` refers to a local of rebuild that no longer
    // exists when the click comes. With an empty address the button is disabled and this does not
    // run.
    connect(email, &QAbstractButton::clicked, this, [this, value = session.email] { copy(value); });
    texts->addWidget(email);
    texts->addStretch(1);
    emailCopy_ = email;
    row->addLayout(texts, 1);
    return card;
}

// The nickname row captures no session data, because editNickname reads the session again. The
// password row copies the e-mail, which the next screen takes as its starting value.
QWidget* AccountInfoScreen::buildActions(const AccountSession& session)
{
    auto* nickname = new AccountActionRow(AccountGlyph::Edit, u"修改昵称"_s);
    nickname->setObjectName(u"accountEditNickname"_s);
    connect(nickname, &QAbstractButton::clicked, this, [this] { startDetached(editNickname(), kInfoTag); });
    auto* password = new AccountActionRow(VaskGlyph::Lock, u"修改密码"_s);
    password->setObjectName(u"accountChangePassword"_s);
    connect(password, &QAbstractButton::clicked, this, [this, email = session.email] {
        TovaniPageHost::open(this, new ForgotPasswordScreen(account_, email));
    });
    nicknameRow_ = nickname;
    passwordRow_ = password;
    return infoCard({nickname, password}, accountIsDark(this));
}

QWidget* AccountInfoScreen::buildDetails(const AccountSession& session)
{
    QList<QWidget*> rows;
    for (const AccountDetailRow& detail : accountDetailRows(session)) {
        auto* row = new AccountDetailRowButton(detail.label, detail.value, detail.copyable);
        // Rows without a value get no handler; they are also disabled by their own constructor.
        if (detail.copyable)
            connect(row, &QAbstractButton::clicked, this, [this, value = detail.value] { copy(value); });
        rows.append(row);
    }
    return infoCard(rows, accountIsDark(this));
}

QWidget* AccountInfoScreen::buildLegal()
{
    const QColor ink = vaskAccountTheme().textSecondary(accountIsDark(this));
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(2);
    row->addStretch(1);
    // Builds one link. `which` is copied into the click handler, since the parameter is gone once
    // this lambda returns, and the configuration is read at the time of the click.
    const auto link = [this, ink](LegalText which) {
        auto* button =
            new VaskButton(LegalTextPage::title(which), VaskButton::Kind::Text, ink, Qt::transparent, ink);
        button->setFont(infoFont(12));
        button->setFixedHeight(28);
        connect(button, &QAbstractButton::clicked, this,
                [this, which] { openLegalText(this, account_.read(accountConfigProvider), which); });
        return button;
    };
    agreement_ = link(LegalText::agreement);
    privacy_ = link(LegalText::privacy);
    row->addWidget(agreement_, 0, Qt::AlignVCenter);
    row->addWidget(new VaskText(u"·"_s, infoFont(12), ink, 1), 0, Qt::AlignVCenter);
    row->addWidget(privacy_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return holder;
}

// Shared by the e-mail line and the detail rows; the notice stays for one second.
void AccountInfoScreen::copy(const QString& value)
{
    QGuiApplication::clipboard()->setText(value);
    VaskMessageBar::show(this, u"已复制"_s, 1s);
}

// Opens the nickname sheet with the current name filled in. It does nothing when the session has
// ended between building the row and the click.
QCoro::Task<> AccountInfoScreen::editNickname()
{
    const std::optional<AccountSession> session = account_.read(sessionProvider).session();
    if (!session)
        co_return;
    SessionNotifier* sessions = &account_.read(sessionProvider);
    const QString current = session->nickname;
    // The builder captures the notifier and a copy of the name instead of the screen, so the
    // sheet's body does not depend on the screen's members.
    VaskBodyBuilder body = [sessions, current](VaskSheetScope& scope) -> QWidget* {
        return new NicknameSheetBody(scope, *sessions, current);
    };
    VaskSheetOptions options{.title = u"修改昵称"_s, .closable = VaskClosable::Prompted};
    QCoro::Task<std::optional<bool>> sheet = showVaskSheet<bool>(this, std::move(body), std::move(options));
    // The answer is not used, because the screen refreshes through the notifier's changed signal.
    // Nothing after this wait touches the screen, so it does without the boundTo used in the other
    // coroutines.
    const std::optional<bool> saved = co_await std::move(sheet);
    Q_UNUSED(saved);
}

// The stored path decides the way: without an avatar a tap goes straight to choosing one, with an
// avatar it opens the sheet to view or remove it.
QCoro::Task<> AccountInfoScreen::avatarTapped()
{
    const QString stored = account_.read(avatarStoreProvider).path();
    if (stored.isEmpty()) {
        co_await pickAndCrop();
        co_return;
    }
    co_await showAvatarActions();
}

QCoro::Task<> AccountInfoScreen::pickAndCrop()
{
    // The picker comes from the options and may be unset; calling an empty one would fail, so the
    // user gets a message instead.
    if (!options_.pickAvatarImage) {
        VaskMessageBar::show(this, u"未配置选图组件"_s);
        co_return;
    }
    QCoro::Task<std::optional<QString>> picking = options_.pickAvatarImage(this);
    // boundTo ties the wait to this screen, since the lines after it use its members. No value and
    // an empty path both count as cancelled and leave the stored avatar as it is.
    const std::optional<QString> picked = co_await boundTo(this, std::move(picking));
    if (!picked || picked->isEmpty())
        co_return;
    AvatarStore& store = account_.read(avatarStoreProvider);
    auto* page = new AvatarCropPage(store, *picked);
    // The answer is taken before the page is handed to the host, so the wait below works through
    // it and does not touch the page pointer again.
    const ModalAnswer<QString> answer = page->result();
    TovaniPageHost::open(this, page);
    QCoro::Task<std::optional<QString>> cropping = answer.wait();
    const std::optional<QString> cropped = co_await boundTo(this, std::move(cropping));
    // Only a finished crop replaces the avatar; leaving the page without a result keeps the old
    // one.
    if (cropped && !cropped->isEmpty())
        store.save(*cropped);
}

// Runs from a tap when an avatar is stored. The sheet returns a word for the chosen row, and the
// work is done here after it has closed, not inside its click handlers.
QCoro::Task<> AccountInfoScreen::showAvatarActions()
{
    const QColor danger = accountDangerColor(accountIsDark(this));
    VaskBodyBuilder body = [danger](VaskSheetScope& scope) -> QWidget* {
        auto* holder = new QWidget;
        holder->setObjectName(u"avatarActions"_s);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* view = new AccountSheetRow(VaskGlyph::Eye, u"查看头像"_s);
        auto* remove = new AccountSheetRow(AccountGlyph::Delete, u"删除头像"_s, danger);
        auto* cancel = new AccountSheetRow(AccountGlyph::Close, u"取消"_s);
        // `holder` is the context object, so the connection ends with the sheet's body and the
        // captured scope is not used after that.
        QObject::connect(view, &QAbstractButton::clicked, holder, [&scope] { scope.close(u"view"_s); });
        QObject::connect(remove, &QAbstractButton::clicked, holder, [&scope] { scope.close(u"remove"_s); });
        // Closing without a value leaves the answer empty, which equals neither "view" nor
        // "remove", so cancelling changes nothing.
        QObject::connect(cancel, &QAbstractButton::clicked, holder, [&scope] { scope.close(); });
        column->addWidget(view);
        column->addWidget(remove);
        column->addSpacing(8);
        column->addWidget(cancel);
        return holder;
    };
    VaskSheetOptions options{.showClose = false, .closable = VaskClosable::Prompted};
    QCoro::Task<std::optional<QString>> sheet =
        showVaskSheet<QString>(this, std::move(body), std::move(options));
    const std::optional<QString> chosen = co_await boundTo(this, std::move(sheet));
    if (chosen == u"view"_s) {
        // The path is read again because the avatar may have changed while the sheet was open; the
        // preview is also skipped when this screen is no longer visible.
        const QString path = account_.read(avatarStoreProvider).path();
        if (!path.isEmpty() && isVisible())
            AvatarPreview::open(this, path);
    } else if (chosen == u"remove"_s) {
        account_.read(avatarStoreProvider).clear();
    }
}

// Asks first, then signs out, reports it and closes the page. The session's change also triggers a
// rebuild, so the body turns to the signed-out notice by itself. If the sign-out throws, the
// message and the closing are skipped.
QCoro::Task<> AccountInfoScreen::confirmLogout()
{
    VaskBodyBuilder body = [](VaskSheetScope&) -> QWidget* {
        return new AuthText(u"退出后，本设备保存的账号信息将被清除。确定要继续吗？"_s, infoFont(14),
                            AuthInk::Secondary);
    };
    VaskSheetOptions options{.title = u"退出登录"_s,
                             .closable = VaskClosable::Prompted,
                             .actions = {VaskAction::closing(u"退出"_s, VaskActionStyle::DangerFilled, true),
                                         VaskAction::closing(u"取消"_s, VaskActionStyle::Secondary, false)}};
    QCoro::Task<std::optional<bool>> sheet = showVaskSheet<bool>(this, std::move(body), std::move(options));
    const std::optional<bool> confirmed = co_await boundTo(this, std::move(sheet));
    // Comparing with true covers three cases: "退出" gives true and goes on, "取消" gives false, and a
    // dismissed sheet gives no value. The last two both differ from true and stop here.
    if (confirmed != true)
        co_return;
    // The sign-out completes even when the screen goes meanwhile.
    QCoro::Task<> signingOut = account_.read(sessionProvider).logout();
    co_await boundTo(this, std::move(signingOut));
    // The message comes before the closing because it is shown through this screen, which close
    // may take away.
    VaskMessageBar::show(this, u"已退出登录"_s);
    TovaniPageHost::close(this);
}
