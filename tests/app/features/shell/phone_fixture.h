#pragma once

#include "account/src/providers/notifier.h"
#include "app/features/inbox/inbox_service.h"
#include "app/features/settings/app_settings.h"
#include "app/features/shell/phone/library_screen.h"
#include "app/features/shell/phone/phone_tab_shell.h"
#include "app/features/thoughts/thoughts_badge.h"
#include "app/ui/app_toast.h"
#include "tests/app/features/library/shell_library_fixture.h"
#include "tests/app/features/sync/fake_sync_gateway.h"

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

// A phone-width window (390 × 844) over a real library in a temporary home (see
// ShellLibraryTest), with its own inbox and toast, fakes of sync and of the thoughts badge, and
// recorders of the screens other features supply.
class PhoneTest : public ShellLibraryTest {
protected:
    static constexpr int kWidth = 390;
    static constexpr int kHeight = 844;

    PhoneTest();
    ~PhoneTest() override;

    LibraryScreenDeps libraryDeps();
    // The tab shell in the phone window, shown, with its first load done.
    PhoneTabShell& makeShell(PhoneTabShellDeps deps);
    PhoneTabShell& makeShell() { return makeShell({.library = libraryDeps(), .thoughtsBadge = &badge_}); }
    LibraryScreen& library() { return *shell_->library(); }
    LibraryScreenState& state() { return shell_->library()->state(); }

    void waitUntilQuiet() override;
    // The visible article ids of the list, in order.
    QStringList visibleIds() { return idsOf(state().view().visible); }
    QString toastText() const;
    // Presses and holds on a list row until it counts as a long press.
    void longPress(int row);
    void tap(int row);
    // The row of the article with this id, or -1.
    int rowOf(const QString& id);

    AppToast toast_{clock_};
    InboxService inbox_{repository_, clock_, nullptr};
    FakeSyncGateway sync_;
    PhoneFakeBadge badge_;
    PhoneSettings settings_;
    QStringList opened_;
    QWidget window_;
    std::unique_ptr<PhoneTabShell> shell_;
};
