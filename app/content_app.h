#pragma once

#include "app/features/reader/reader_navigation.h"
#include "app/features/shell/app_shell.h"
#include "app/ui/library_error_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AppDatabase;
class PaperThemeController;

// What the root works with; each part is required and outlives the root.
struct ContentAppServices {
    // The library's database, checked at start-up.
    AppDatabase* database = nullptr;
    // The paper theme the whole window is kept in.
    PaperThemeController* themes = nullptr;
    AppShellServices shell;
    // What the phone layout's reader opens with.
    ReaderNavigationServices reader;
};

// The application root. It keeps the whole window in the paper theme in force (dark exactly for
// night) and holds, outermost first, the credential confirmation, privacy consent and account
// start-up gates around the app shell. Until those screens exist, each gate lets its child through.
// When the library's database cannot be opened the shell gives way to an error screen, so the
// user never takes an unreadable library for an empty one.
class ContentApp : public QWidget {
    Q_OBJECT
public:
    // Throws std::invalid_argument when the database or the theme is missing.
    explicit ContentApp(ContentAppServices services, QWidget* parent = nullptr);

    // Null once the library proved unreadable.
    AppShell* shell() const { return shell_; }
    // The screen shown in the shell's place; null while the library opens or when it opened.
    LibraryErrorView* libraryError() const { return libraryError_; }

private:
    void applyCurrentTheme();
    static QCoro::Task<> checkLibrary(QPointer<ContentApp> self, AppDatabase* database);
    void showLibraryError(const QString& folder, std::exception_ptr error);

    PaperThemeController& themes_;
    QPointer<AppShell> shell_;
    QPointer<LibraryErrorView> libraryError_;
};
