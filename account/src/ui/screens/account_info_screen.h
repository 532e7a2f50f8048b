#pragma once

#include "account/src/models/account_session.h"
#include "account/src/ui/screens/account_screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AuthBackButton;
class ProviderContainer;
class QAbstractButton;
class QVBoxLayout;
class TovaniAvatar;

// One line of the account's identifiers: its label, the value shown and whether a tap copies it.
struct AccountDetailRow {
    QString label;
    QString value;
    bool copyable = false;

    bool operator==(const AccountDetailRow&) const = default;
};

// "用户 ID", "注册时间" and "设备 ID" of `session`: "-" for an empty value (not copyable) and for a
// creation time below 1; the date in local time as yyyy-MM-dd.
QList<AccountDetailRow> accountDetailRows(const AccountSession& session);

// The signed-in account and what the user may change: the avatar (with the editable flag), the
// nickname, the password (the reset screen with the address), the copyable identifiers, the
// legal pages and the sign-out. It keeps no state: it redraws from the published session, so a
// new nickname or a sign-out shows at once. Outcomes show in the bottom message bar.
class AccountInfoScreen : public QWidget {
    Q_OBJECT

public:
    AccountInfoScreen(ProviderContainer& account, AccountScreenOptions options, QWidget* parent = nullptr);

    AuthBackButton* backButton() const { return back_; }
    // The parts shown now; null without a session.
    TovaniAvatar* avatar() const { return avatar_; }
    QWidget* avatarTarget() const { return avatarTarget_; }
    QAbstractButton* nicknameRow() const { return nicknameRow_; }
    QAbstractButton* passwordRow() const { return passwordRow_; }
    QAbstractButton* logoutButton() const { return logout_; }
    QAbstractButton* emailCopy() const { return emailCopy_; }
    QAbstractButton* agreementLink() const { return agreement_; }
    QAbstractButton* privacyLink() const { return privacy_; }
    // The detail rows by label ("用户 ID", …).
    QAbstractButton* detailRow(const QString& label) const;
    // Every text of the body, top to bottom.
    QStringList bodyTexts() const;

    [[nodiscard]] QCoro::Task<> editNickname();
    [[nodiscard]] QCoro::Task<> avatarTapped();
    [[nodiscard]] QCoro::Task<> confirmLogout();

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    QWidget* buildHero(const AccountSession& session);
    QWidget* buildActions(const AccountSession& session);
    QWidget* buildDetails(const AccountSession& session);
    QWidget* buildLegal();
    QCoro::Task<> pickAndCrop();
    QCoro::Task<> showAvatarActions();
    void copy(const QString& value);

    ProviderContainer& account_;
    AccountScreenOptions options_;
    AuthBackButton* back_;
    QVBoxLayout* bodyArea_;
    QPointer<QWidget> body_;
    QPointer<TovaniAvatar> avatar_;
    QPointer<QWidget> avatarTarget_;
    QPointer<QAbstractButton> nicknameRow_;
    QPointer<QAbstractButton> passwordRow_;
    QPointer<QAbstractButton> logout_;
    QPointer<QAbstractButton> emailCopy_;
    QPointer<QAbstractButton> agreement_;
    QPointer<QAbstractButton> privacy_;
};
