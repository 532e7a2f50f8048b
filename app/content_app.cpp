#include "app/content_app.h"

#include "account/src/async/detached_task.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/account_startup_gate.h"
#include "account/src/ui/campaigns/campaign_prompts.h"
#include "account/src/ui/cloud_credential_confirm_gate.h"
#include "account/src/ui/privacy_consent_gate.h"
#include "account/tovani_account.h"
#include "app/core/database/app_database.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/widgets/add_article_sheet.h"
#include "app/features/reader/reader_navigation.h"
#include "app/ui/confirm_dialog.h"
#include "app/ui/library_error_view.h"

#include <QApplication>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"ContentApp"_s;
constexpr int kThemeChangeMs = 200;

// Lays a picture of the old colours over the root and fades it out, so a theme change blends
// instead of flashing.
void crossFadeFrom(QWidget* root, const QPixmap& before)
{
    auto* cover = new QLabel(root);
    cover->setObjectName(u"themeChangeCover"_s);
    cover->setPixmap(before);
    cover->setGeometry(root->rect());
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* opacity = new QGraphicsOpacityEffect(cover);
    cover->setGraphicsEffect(opacity);
    cover->show();
    cover->raise();

    auto* fade = new QPropertyAnimation(opacity, "opacity", cover);
    fade->setDuration(kThemeChangeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
    fade->start();
}

PaperThemeController& themesOf(const ContentAppServices& services)
{
    if (!services.database || !services.themes || !services.account)
        throw std::invalid_argument(
            "the application root needs its database, paper theme and account container");
    return *services.themes;
}

} // namespace

ContentApp::ContentApp(ContentAppServices services, QWidget* parent)
    : QWidget(parent)
    , themes_(themesOf(services))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    AppShellSeams seams;
    seams.attachThoughtsBadge = services.attachThoughtsBadge;
    seams.openArticleSearch = services.openArticleSearch;
    // The phone layout reads an article over the whole window.
    seams.openArticleReader = [reader = services.reader](QWidget* context, const Article& article,
                                                         std::optional<double> at) {
        startDetached(openArticleReader(context, article,
                                        {.initialScrollPercent = at, .initialSearchQuery = {}}, reader),
                      QStringLiteral("Reader"));
    };
    seams.openAddSheet = [shell = services.shell,
                          themes = services.themes](QWidget* context, const AddSheetRequest& request,
                                                    std::function<void(const Article&)> openSaved) {
        AddArticleSheetServices sheet{shell.repository, shell.toast,
                                      AppTheme::forPaperTheme(themes->current())};
        startDetached(AddArticleSheet::show(context, std::move(sheet),
                                            {.link = request.url, .onLinkSaved = std::move(openSaved)}),
                      QStringLiteral("AddArticleSheet"));
    };
    // The gates draw themselves in the window's colours from the start.
    applyCurrentTheme();
    ProviderContainer& account = *services.account;
    // Nothing of the shell (its clipboard watch, its requests) exists before consent.
    PrivacyConsentGate::ChildFactory makeShell = [this, &account, shell = std::move(services.shell),
                                                  seams = std::move(seams)](QWidget* gateParent) -> QWidget* {
        auto* made = new AppShell(shell, seams);
        shell_ = made;
        AccountStartupGateOptions startup;
        CampaignPrompts::install(startup, account);
        return new AccountStartupGate(account, made, std::move(startup), gateParent);
    };
    consentGate_ = new PrivacyConsentGate(account, std::move(makeShell));
    // Outermost: a credential from another app is offered whatever the gates inside show.
    confirmGate_ = new CloudCredentialConfirmGate(TovaniAccount::cloudConfigSync(), TovaniAccount::config(),
                                                  consentGate_, this);
    layout->addWidget(confirmGate_);

    connect(&themes_, &Notifier::changed, this, &ContentApp::applyCurrentTheme);
    connect(services.database, &AppDatabase::fileProblem, this, [this](LibraryProblem problem) {
        tellLibraryProblem({.problem = problem, .articleFolders = 0});
    });

    startDetached(checkLibrary(this, services.database), kTag);
}

QCoro::Task<> ContentApp::checkLibrary(QPointer<ContentApp> self, AppDatabase* database)
{
    std::exception_ptr failure;
    try {
        // The shell's first statements open the file as well; this joins that same opening.
        QCoro::Task<> opening = database->open();
        co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        LibraryHealth health;
        try {
            QCoro::Task<LibraryHealth> checking = database->checkHealth();
            health = co_await std::move(checking);
        } catch (...) {
            // A check that could not run found nothing to tell; a failed statement still tells.
            logCaught(kTag, u"library health check failed: "_s, {.level = LogLevel::Warn});
        }
        if (self && health.problem != LibraryProblem::None)
            self->tellLibraryProblem(health);
        co_return;
    }
    const QString file = database->filePath();
    logCaught(failure, kTag, u"library database cannot be opened: "_s + file);
    if (self)
        self->showLibraryError(file.isEmpty() ? QString() : QFileInfo(file).absolutePath(), failure);
}

void ContentApp::showLibraryError(const QString& folder, std::exception_ptr error)
{
    if (libraryError_)
        return;
    libraryError_ = new LibraryErrorView(folder, std::move(error), this);
    layout()->addWidget(libraryError_);
    if (consentGate_) {
        // Nothing of the shell may go on over a library that cannot be read: no list waiting for
        // rows, no links saving into it.
        if (confirmGate_)
            confirmGate_->hide();
        consentGate_->deleteLater();
        consentGate_ = nullptr;
        shell_ = nullptr;
    }
}

void ContentApp::tellLibraryProblem(const LibraryHealth& health)
{
    // The error screen says it already; each problem is told once, not at every failed statement.
    if (libraryError_ || told_.contains(health.problem))
        return;
    told_.insert(health.problem);
    UnifiedLog::warn(kTag, u"library problem told: "_s + QString::number(int(health.problem)));
    startDetached(showNotice(this, u"文章库出了问题"_s, library_health::noticeText(health)), kTag);
}

void ContentApp::applyCurrentTheme()
{
    const bool blend = isVisible() && !size().isEmpty();
    const QPixmap before = blend ? grab() : QPixmap();
    AppTheme::forPaperTheme(themes_.current()).applyTo(*qApp);
    if (blend)
        crossFadeFrom(this, before);
}
