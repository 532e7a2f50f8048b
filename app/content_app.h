#pragma once

#include "app/features/shell/app_shell.h"
#include "app/ui/library_error_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AppDatabase;

// What the root works with. Unset ones take the process's own.
struct ContentAppServices {
    // The library's database, checked at start-up; it outlives the root.
    AppDatabase* database = nullptr;
    AppShellServices shell;
};

// The application root. It keeps the whole window in the paper theme in force (dark exactly for
// night) and holds, outermost first, the credential confirmation, privacy consent and account
// start-up gates around the app shell. Until those screens exist, each gate lets its child through.
// When the library's database cannot be opened the shell gives way to an error screen, so the
// user never takes an unreadable library for an empty one.
class ContentApp : public QWidget {
    Q_OBJECT
public:
    explicit ContentApp(QWidget* parent = nullptr);
    explicit ContentApp(ContentAppServices services, QWidget* parent = nullptr);

    // Null once the library proved unreadable.
    AppShell* shell() const { return shell_; }
    // The screen shown in the shell's place; null while the library opens or when it opened.
    LibraryErrorView* libraryError() const { return libraryError_; }

private:
    void applyCurrentTheme();
    static QCoro::Task<> checkLibrary(QPointer<ContentApp> self, AppDatabase* database);
    void showLibraryError(const QString& folder, std::exception_ptr error);

    QPointer<AppShell> shell_;
    QPointer<LibraryErrorView> libraryError_;
};
