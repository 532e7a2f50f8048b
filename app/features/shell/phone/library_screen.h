#pragma once

#include "app/features/shell/phone/library_screen_state.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class LibraryAppBar;
class LibraryClipboardBanner;
class LibraryFilterBar;
class LibraryListDelegate;
class LibraryListModel;
class LibraryListView;
class LibraryMultiSelectBar;
class LibraryMultiSelectBarProvider;
class LibraryStatusView;
class QStackedWidget;
class StartupReady;

// The first tab of the phone layout: the whole library as one list of article cards under the
// filter chips, with the clipboard banner, the saving and stale cards, pull to refresh, search,
// adding, an action sheet per article and multi-select, whose bar goes to the tab shell through
// `bars`.
class LibraryScreen : public QWidget {
    Q_OBJECT
public:
    // `bars` outlives the screen; `startupReady` may be null (load at once).
    LibraryScreen(LibraryScreenDeps deps, StartupReady* startupReady, LibraryMultiSelectBarProvider& bars,
                  QWidget* parent = nullptr);
    ~LibraryScreen() override;

    LibraryScreenState& state() const { return *state_; }
    LibraryAppBar* appBar() const { return appBar_; }
    LibraryFilterBar* filterBar() const { return filterBar_; }
    LibraryClipboardBanner* clipboardBanner() const { return banner_; }
    LibraryListView* list() const { return list_; }
    LibraryListModel* model() const { return model_; }
    LibraryStatusView* statusView() const { return status_; }
    // What the list area shows now: the list or the status view.
    bool listShown() const;

    // The article action sheet of a long press; completes when its row's action has run.
    [[nodiscard]] QCoro::Task<> showArticleActionSheet(Article article);
    // What back does: ends multi-select; false when there was nothing to end.
    bool handleBack();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void publishBar();
    void onTapped(int row);
    void onLongPressed(int row);

    LibraryScreenState* state_;
    LibraryMultiSelectBarProvider& bars_;
    QPointer<LibraryMultiSelectBar> bar_;
    LibraryAppBar* appBar_;
    LibraryClipboardBanner* banner_;
    LibraryFilterBar* filterBar_;
    QStackedWidget* area_;
    LibraryStatusView* status_;
    LibraryListView* list_;
    LibraryListModel* model_;
    LibraryListDelegate* delegate_;
    QTimer spin_;
    double phase_ = 0;
};
