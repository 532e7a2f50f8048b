#pragma once

#include "app/core/platform/reader_webview_adapter.h"
#include "app/features/library/article.h"
#include "app/features/library/highlight.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class AppToast;
class ArticleRepository;
class Clock;
class Notifier;
class PaperThemeController;
class Preferences;
class ReaderEmbedController;
class ReaderScreen;
class ReadingSessionsDao;

// How one reader screen is opened: pushed over the window, or as the desktop workspace's pane.
struct ReaderScreenConfig {
    Article article;
    // The highlights to start from; the page's are read from the repository when it loads.
    QList<Highlight> initialHighlights;
    // Found and marked once the page has loaded; a blank query counts as none.
    std::optional<QString> initialSearchQuery;
    bool embedded = false;
    ReaderEmbedController* embedController = nullptr;
    bool inspectorOpen = false;
    std::function<void()> onToggleInspector;
    std::function<void()> onToggleNavigation;
    bool navigationCollapsed = false;
    // Scroll fraction to open at.
    std::optional<double> anchorPercent;
};

// What the reader reads of content sync: whether the last run ended well and how many records
// it took from the remote store.
struct ReaderSyncStatus {
    bool ok = false;
    int pulled = 0;
};

// A sync state to watch: `changed` of the notifier, then `status` for its value.
struct ReaderSyncWatch {
    Notifier* notifier = nullptr;
    std::function<ReaderSyncStatus()> status;

    // The content sync's state, once the content sync fills it in at start-up; until then none,
    // and readers do not react to sync runs.
    static std::optional<ReaderSyncWatch>& registered();
};

// The sheets and panels that the reader's buttons open and that other parts of the reader build.
// Each slot is filled at start-up by the part that owns it. An empty slot is a sheet that has not
// arrived yet: its button stays, and a press is logged and does nothing else.
struct ReaderScreenSheets {
    std::function<void(ReaderScreen& reader)> openTypography;
    std::function<void(ReaderScreen& reader)> openArticleDetail;
    std::function<void(ReaderScreen& reader)> writeArticleNote;
    std::function<void(ReaderScreen& reader)> openShare;
    // The desktop reader's find in the article.
    std::function<void(ReaderScreen& reader)> enterSearch;

    static ReaderScreenSheets& registered();
};

// What a reader screen works with; unset parts take the process's own.
struct ReaderScreenServices {
    ArticleRepository* repository = nullptr; // ArticleRepository::instance()
    ReadingSessionsDao* sessions = nullptr;  // the shared database's
    Preferences* preferences = nullptr;      // Preferences::instance()
    PaperThemeController* theme = nullptr;   // PaperThemeController::instance()
    Clock* clock = nullptr;                  // Clock::system()
    AppToast* toast = nullptr;               // AppToast::instance()
    // The application-support folder; empty: QStandardPaths' AppDataLocation.
    QString supportDir;
    // Empty: the QtWebEngine bridge.
    ReaderWebViewBridgeFactory bridgeFactory;
    // None: ReaderSyncWatch::registered().
    std::optional<ReaderSyncWatch> sync;
    // Asks for an agent snapshot push when the reader closes. Empty: ContentCloudSync's.
    std::function<void()> scheduleAgentPush;
    // None: ReaderScreenSheets::registered().
    std::optional<ReaderScreenSheets> sheets;

    ReaderScreenServices resolved() const;
};
