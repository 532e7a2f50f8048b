#pragma once

#include "account/src/services/app_update_service.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class AboutCard;
class AboutRow;
class ProviderContainer;
class QVBoxLayout;

// What the about page is given besides the account library.
struct AboutScreenOptions {
    // Where the app's changelog files are ("assets/set/…" below it).
    QString changelogAssetRoot = QStringLiteral(":/");
    // Opens a download address; the system browser by default.
    AppUpdateService::UrlOpener openUpdate = {};
};

// The account library's about page: the product and its version, the developer, the ways to reach
// the maker, the maker's other apps (from the app configuration, redrawn when it changes), the
// principles, and the rows to share the app, check for an update, read the docs, the changelog,
// the agreement and the privacy policy, and delete the account with a typed confirmation. After
// every wait the page checks it is still shown; work in flight is not cancelled when it closes.
class AboutScreen : public QWidget {
    Q_OBJECT

public:
    // `account` is the launched library's container; it outlives the page.
    explicit AboutScreen(ProviderContainer& account, AboutScreenOptions options = {},
                         QWidget* parent = nullptr);

    // Opens the feedback screen over `context` on its page host; before the account library is
    // launched it only writes a debug line.
    static void showFeedback(QWidget* context);

    const QString& versionText() const { return versionText_; }
    bool isChecking() const { return checking_; }
    bool isDeleting() const { return deleting_; }
    bool appsExpanded() const { return appsExpanded_; }
    // The row of the "版本与账号" card titled `title`, or null.
    AboutRow* row(const QString& title) const;
    // The overlay shown while an account deletion runs.
    QWidget* deletionOverlay() const { return overlay_; }

    [[nodiscard]] QCoro::Task<> checkUpdate();
    [[nodiscard]] QCoro::Task<> showChangelog();
    // The row "注销账号": the confirmation sheet for a signed-in user, then the deletion.
    [[nodiscard]] QCoro::Task<> deleteAccount();
    void setAppsExpanded(bool expanded);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildAppInfoCard();
    QWidget* buildDevCard();
    QWidget* buildContactCard();
    QWidget* buildMoreAppsCard();
    QWidget* buildPhilosophyCard();
    QWidget* buildOtherCard();
    void fillMoreApps();
    void openFeedbackScreen();
    void launchUrl(const QString& url);
    QCoro::Task<> performDeleteAccount();
    void setDeleting(bool deleting);
    // Runs `task` detached, logged under the page's tag.
    void start(QCoro::Task<> task);

    ProviderContainer& account_;
    AboutScreenOptions options_;
    QString versionText_;
    bool deleting_ = false;
    bool checking_ = false;
    bool appsExpanded_ = false;
    AboutCard* appsCard_ = nullptr;
    QWidget* appsBody_ = nullptr;
    QWidget* expandPill_ = nullptr;
    QList<AboutRow*> rows_;
    QWidget* overlay_ = nullptr;
};
