#pragma once

#include "account/src/ui/privacy_consent_gate.h"
#include "app/core/database/library_health.h"
#include "app/features/reader/reader_navigation.h"
#include "app/features/shell/app_shell.h"
#include "app/ui/focus_ring.h"
#include "app/ui/library_error_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <set>

class AppDatabase;
class CloudCredentialConfirmGate;
class PaperThemeController;
class ProviderContainer;

// What the root works with; each part is required and outlives the root.
struct ContentAppServices {
    // The library's database, checked at start-up.
    AppDatabase* database = nullptr;
    // The paper theme the whole window is kept in.
    PaperThemeController* themes = nullptr;
    AppShellServices shell;
    // What the phone layout's reader opens with.
    ReaderNavigationServices reader;
    // The phone layout's search page with its first query; empty: links say it is not served.
    std::function<void(QWidget* context, const QString& keyword)> openArticleSearch;
    // The account library's container, which the start-up gates read.
    ProviderContainer* account = nullptr;
    // Attaches the thoughts badge after the start-up wiring; empty: no badge.
    StartupWiring::Step attachThoughtsBadge;
};

// The application root. It keeps the whole window in the paper theme in force (dark exactly for
// night) and holds the credential confirm gate, around the privacy consent gate and, inside it, the
// account start-up gate around the app shell: the shell is made only once the user has agreed.
// When the library's database cannot be opened the gates give way to an error screen, so the user
// never takes an unreadable library for an empty one. A library that opens but is hurt (emptied,
// damaged, read-only, full) is told in a notice at start, and so is the first failed statement of
// each such kind.
class ContentApp : public QWidget {
    Q_OBJECT
public:
    // Throws std::invalid_argument when the database, the theme or the account container is missing.
    explicit ContentApp(ContentAppServices services, QWidget* parent = nullptr);

    // Null until the user has agreed to the privacy policy, and once the library proved unreadable.
    AppShell* shell() const { return shell_; }
    // Null once the library proved unreadable.
    PrivacyConsentGate* consentGate() const { return consentGate_; }
    // The screen shown in the shell's place; null while the library opens or when it opened.
    LibraryErrorView* libraryError() const { return libraryError_; }

private:
    void applyCurrentTheme();
    static QCoro::Task<> checkLibrary(QPointer<ContentApp> self, AppDatabase* database);
    void showLibraryError(const QString& folder, std::exception_ptr error);
    void tellLibraryProblem(const LibraryHealth& health);

    PaperThemeController& themes_;
    // Keyboard focus shows the same way on every screen of the window.
    FocusRing focusRing_;
    QPointer<CloudCredentialConfirmGate> confirmGate_;
    QPointer<PrivacyConsentGate> consentGate_;
    QPointer<AppShell> shell_;
    QPointer<LibraryErrorView> libraryError_;
    // The library problems told so far: each is told once.
    std::set<LibraryProblem> told_;
};
