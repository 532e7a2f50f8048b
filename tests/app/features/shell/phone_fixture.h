#pragma once

#include "account/src/providers/notifier.h"
#include "account/src/utils/preferences.h"
#include "app/core/startup_ready.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/inbox/inbox_service.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/save_bus.h"
#include "app/features/library/unique_millis.h"
#include "app/features/settings/app_settings.h"
#include "app/features/shell/phone/library_screen.h"
#include "app/features/shell/phone/phone_tab_shell.h"
#include "app/features/thoughts/thoughts_badge.h"
#include "app/ui/app_toast.h"
#include "tests/app/core/database/database_test_support.h"
#include "tests/app/features/library/library_test_support.h"
#include "tests/app/features/sync/fake_sync_gateway.h"
#include "tests/support/fake_parse_service.h"
#include "tests/support/qt_printers.h"
#include "tests/support/wait_for.h"

#include <QNetworkAccessManager>
#include <QStringList>
#include <memory>

class QAbstractButton;

// New thoughts as the tab bar's dot shows them.
class PhoneFakeBadge final : public ThoughtsBadge {
public:
    int newCount() const override { return count_; }
    void markSeen() override { setCount(0); }
    void setCount(int count)
    {
        count_ = count;
        Q_EMIT changed();
    }

private:
    int count_ = 0;
};

// The app settings as the stale reminder reads them.
class PhoneSettings final : public StateNotifier<AppSettings> {
public:
    PhoneSettings()
        : StateNotifier<AppSettings>(AppSettings{})
    {}
    void setStale(bool on)
    {
        AppSettings settings = state();
        settings.staleSalvageEnabled = on;
        setState(settings);
    }
};

// A phone-width window (390 × 844) over a real library in a temporary home: its own database,
// save bus, loopback parse service, inbox, paper theme and toast, with fakes of sync and of the
// thoughts badge, and recorders of the screens other features supply.
class PhoneTest : public DatabaseTest, public LoggedTest {
protected:
    static constexpr int kWidth = 390;
    static constexpr int kHeight = 844;

    PhoneTest();
    ~PhoneTest() override;

    // An unread, unstarred article with a body, saved `minutesAgo` before the fake clock's now.
    ArticleRow articleRow(const QString& id, int minutesAgo = 0) const;
    void insert(const ArticleRow& row);

    LibraryScreenDeps libraryDeps();
    // The tab shell in the phone window, shown, with its first load done.
    PhoneTabShell& makeShell(PhoneTabShellDeps deps);
    PhoneTabShell& makeShell() { return makeShell({.library = libraryDeps(), .thoughtsBadge = &badge_}); }
    LibraryScreen& library() { return *shell_->library(); }
    LibraryScreenState& state() { return shell_->library()->state(); }

    // Delivers what is queued (save events, changes) and lets every load end.
    void waitUntilQuiet();
    // The visible article ids of the list, in order.
    QStringList visibleIds();
    QString toastText() const;
    // Any visible button with this text in the window or a sheet over it.
    static QAbstractButton* visibleButton(const QString& text);
    // Presses and holds on a list row until it counts as a long press.
    void longPress(int row);
    void tap(int row);
    // The row of the article with this id, or -1.
    int rowOf(const QString& id);

    std::unique_ptr<AppDatabase> database_ = makeDatabase();
    FakeParseService parser_;
    QNetworkAccessManager network_;
    UniqueMillis millis_;
    SaveBus bus_;
    QString dataDir_ = home_.makeFolder(QStringLiteral("data"));
    Preferences preferences_{home_.path() + QStringLiteral("/config/lumora.conf")};
    ArticleRepository repository_;
    PaperThemeController theme_{preferences_};
    AppToast toast_{clock_};
    InboxService inbox_{repository_, clock_, nullptr};
    FakeSyncGateway sync_;
    PhoneFakeBadge badge_;
    PhoneSettings settings_;
    StartupReady ready_;
    QStringList opened_;
    QWidget window_;
    std::unique_ptr<PhoneTabShell> shell_;
};
