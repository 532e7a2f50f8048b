#pragma once

#include "app/features/shell/phone/library_multi_select_bar.h"
#include "app/features/shell/phone/library_screen_state.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class ThoughtsBadge;
class LibraryScreen;
class PhoneTabBar;
class QStackedWidget;
class QVariantAnimation;
class StartupReady;

// A tab that another part of the app builds. Empty: the tab shows a pane saying the screen
// arrives later.
struct PhoneTabSlot {
    std::function<QWidget*(QWidget* parent)> make = {};
    // Runs each time the tab is chosen (the collections list reloads, the mine tab refreshes).
    std::function<void(QWidget* screen)> onSelected = {};
};

struct PhoneTabShellDeps {
    LibraryScreenDeps library = {};
    // The dot on 我的; null: no dot.
    ThoughtsBadge* thoughtsBadge = nullptr;
    PhoneTabSlot collections = {};
    PhoneTabSlot mine = {};
};

// The phone layout under 760 px: the library, the collections and the mine tab kept alive side by
// side with only the chosen one shown, and the tab bar, which the library's multi-select bar
// replaces while that mode is on (a 240 ms slide).
class PhoneTabShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSwapMs = 240;
    static constexpr int kTabCount = 3;

    PhoneTabShell(PhoneTabShellDeps deps, StartupReady* startupReady, QWidget* parent = nullptr);
    ~PhoneTabShell() override;

    int currentTab() const { return current_; }
    // A tap on a tab: logs "tab_switched" and tells the tab it was chosen; the current tab does
    // nothing.
    void selectTab(int index);
    // Links: to the library without log or tab reaction.
    void showLibraryTab();
    // Shows a tab without log or tab reaction (a layout coming back to the tab it left).
    void showTab(int index);

    LibraryScreen* library() const { return library_; }
    QWidget* tabScreen(int index) const;
    PhoneTabBar* tabBar() const { return tabBar_; }
    // The bar shown at the bottom now: the tab bar or the multi-select bar.
    QWidget* bottomBar() const;
    LibraryMultiSelectBarProvider& bars() { return bars_; }
    bool swapRunning() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void swapBottomBar();
    void placeBottom(double t);
    void finishSwap();

    PhoneTabShellDeps deps_;
    LibraryMultiSelectBarProvider bars_;
    QStackedWidget* stack_;
    LibraryScreen* library_;
    QList<QWidget*> screens_;
    QWidget* bottom_;
    PhoneTabBar* tabBar_;
    QPointer<QWidget> incoming_;
    QPointer<QWidget> outgoing_;
    QVariantAnimation* swap_;
    int current_ = 0;
};
