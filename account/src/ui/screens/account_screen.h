#pragma once

#include "account/src/ui/avatar/avatar_image_picker.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AccountIconButton;
class ProviderContainer;
class QAbstractButton;
class QVBoxLayout;
class TovaniAvatar;

// What the account page hands on to the details page.
struct AccountScreenOptions {
    // The avatar on the details page can be picked, cropped, viewed and removed.
    bool avatarEditable = false;
    // Without it the details page says that no picker is set up.
    AvatarImagePicker pickAvatarImage = nullptr;
};

// The account page: a header card of the session state (the "未登录" card with "登录", or the
// signed-in card with avatar, name and address that opens the details), and a refresh of the
// session and the app configuration. It redraws from whatever SessionNotifier publishes, keeps no
// copy of the session, and reads a stored session from the server once per opening and once after
// each sign-in; without a session it asks the server nothing.
class AccountScreen : public QWidget {
    Q_OBJECT

public:
    // `account` is the launched library's container; it outlives the screen.
    AccountScreen(ProviderContainer& account, AccountScreenOptions options, QWidget* parent = nullptr);

    AccountIconButton* refreshButton() const { return refresh_; }
    bool isRefreshing() const { return refreshing_; }
    // The parts of the body shown now; null when not shown.
    QWidget* headerCard() const { return card_; }
    QAbstractButton* loginButton() const { return login_; }
    QAbstractButton* detailsButton() const { return details_; }
    QAbstractButton* retryButton() const { return retry_; }
    TovaniAvatar* avatar() const { return avatar_; }
    // The texts of the header card, top to bottom.
    QStringList cardTexts() const;

    // What the top bar's button does: one refresh at a time, the button turning meanwhile.
    [[nodiscard]] QCoro::Task<> refreshFromButton();
    // Reads the session, then the app configuration, again; failures are the notifiers' to log.
    [[nodiscard]] QCoro::Task<> refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    QWidget* buildSignedInCard();
    QWidget* buildSignedOutCard();
    QWidget* buildFailure();
    void refreshOnOpen();
    void followSignIn();
    void openLogin();
    void openDetails();
    void restyle();

    ProviderContainer& account_;
    AccountScreenOptions options_;
    bool refreshedOnOpen_ = false;
    bool refreshing_ = false;
    bool opened_ = false;
    bool signedIn_ = false;
    QWidget* title_;
    AccountIconButton* refresh_;
    QVBoxLayout* bodyArea_;
    QPointer<QWidget> body_;
    QPointer<QWidget> card_;
    QPointer<QAbstractButton> login_;
    QPointer<QAbstractButton> details_;
    QPointer<QAbstractButton> retry_;
    QPointer<TovaniAvatar> avatar_;
};
