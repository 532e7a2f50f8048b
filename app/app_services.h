#pragma once

// The composition root: every service of the app, built once in the order they depend on each
// other, each handed what it needs. Screens are given the parts they use; nothing below the root
// reaches for a service of its own.

#include "account/src/cloud/transport/cloud_backend_factory.h"
#include "account/src/network/http_host.h"
#include "account/src/services/secure_store.h"
#include "account/src/utils/preferences.h"
#include "account/src/utils/share_service.h"
#include "app/content_app.h"
#include "app/core/database/app_database.h"
#include "app/core/platform/reader_web_page.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/agent/content_cloud_sync.h"
#include "app/features/ai/ai_service.h"
#include "app/features/desktop/settings_hub/desktop_settings_hub_services.h"
#include "app/features/desktop/workspace/desktop_collection_flows.h"
#include "app/features/desktop/workspace/desktop_sync_history_frame.h"
#include "app/features/desktop/workspace/desktop_workspace_seams.h"
#include "app/features/export/auto_backup/backup_service.h"
#include "app/features/export/backup_restore/import_service.h"
#include "app/features/export/data_screen/export_data_screen.h"
#include "app/features/export/export_service.h"
#include "app/features/inbox/inbox_service.h"
#include "app/features/inbox/web_clipper.h"
#include "app/features/library/annotation_editor.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/article_search_indexer.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/library_search.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/reading_statistics.h"
#include "app/features/library/recycle_bin.h"
#include "app/features/library/save_bus.h"
#include "app/features/library/search_history_manager.h"
#include "app/features/library/unique_millis.h"
#include "app/features/mine/mine_screen.h"
#include "app/features/reader/original/capture_extractor.h"
#include "app/features/reader/original/hidden_page_reader.h"
#include "app/features/reader/original/original_web_screen.h"
#include "app/features/reader/reader_navigation.h"
#include "app/features/reader/translation/translation_service.h"
#include "app/features/settings/settings_controller.h"
#include "app/features/settings/settings_screens.h"
#include "app/features/shell/app_shell.h"
#include "app/features/shell/phone/article_search_delegate.h"
#include "app/features/shell/phone/collection_detail_screen.h"
#include "app/features/sync/content_lifecycle.h"
#include "app/features/sync/sync_gateway.h"
#include "app/features/thoughts/thoughts_badge_controller.h"
#include "app/ui/app_toast.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <memory>

class Clock;
class DatabaseConnection;
class DesktopWindowBootstrap;
class ProviderContainer;
class QMainWindow;
class QtWindowManager;

namespace lumora {
struct HostContext;
} // namespace lumora

// What the services are built over: the host's side, and the stores and addresses a test
// replaces. Everything the pointers name outlives the services.
struct AppServicesSetup {
    // The host's window, set up by the window bootstrap; null (a test): no bootstrap.
    QMainWindow* window = nullptr;
    // The host's native channels; null: none.
    const lumora::NativeChannelRegistry* channels = nullptr;
    // The host's links of the app's scheme; null: none ever arrive.
    lumora::IncomingLinkSource* links = nullptr;
    // The preferences file.
    QString preferencesFile;
    // Where secrets are kept.
    std::unique_ptr<SecureStore> secureStore;
    // The library database's connection.
    std::shared_ptr<DatabaseConnection> databaseConnection;
    // The account server and the parse service.
    QString accountServerUrl;
    ParseServiceOptions parse;
    // "Now" and every timer.
    Clock* clock = nullptr;
    // Spacing of the storage requests of the sync runs; 0 switches pacing off (tests, bench).
    int syncThrottleIntervalMs = SyncThrottle::kDefaultIntervalMs;
    // The folder of the articles' files; empty: the platform's (two libraries in one test differ).
    DataDirResolver dataDirResolver = {};
};

class AppServices {
public:
    // The program's setup over the host: the preferences file and the library of the user's
    // folders, the platform keychain, the build's server addresses and the wall clock.
    static AppServicesSetup programSetup(const lumora::HostContext& host);

    // Builds every service; nothing opens or runs until it is first used. Throws
    // std::invalid_argument when the setup lacks its secure store, connection or clock.
    explicit AppServices(AppServicesSetup setup);
    // The services go in the reverse order of their making, after everything that uses them.
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    Clock& clock() const { return clock_; }
    Preferences& preferences() { return preferences_; }
    SecureStore& secureStore() { return *secureStore_; }
    // The one network access manager; it outlives every reply awaited on it.
    QNetworkAccessManager& network() { return network_; }
    HttpHost& httpHost() { return httpHost_; }
    // The storage transports of every credential type.
    const CloudBackendMakers& cloudBackends() const { return cloudBackends_; }
    // The one client of the user's chat service.
    AiService& ai() { return ai_; }
    // The one holder of the app's settings; the account container hands out this one.
    SettingsController& settings() { return settings_; }
    AppDatabase& database() { return database_; }
    UniqueMillis& uniqueMillis() { return uniqueMillis_; }
    SaveBus& saveBus() { return saveBus_; }
    ArticleRepository& articles() { return articles_; }
    CollectionStore& collections() { return collections_; }
    AnnotationStore& annotationStore() { return annotationStore_; }
    RecycleBin& recycleBin() { return recycleBin_; }
    ImportService& imports() { return imports_; }
    PaperThemeController& themes() { return themes_; }
    AppToast& toast() { return toast_; }
    ShareService& share() { return share_; }
    // Null without a host window.
    DesktopWindowBootstrap* windowBootstrap() { return windowBootstrap_.get(); }
    ContentLifecycle& lifecycle() { return lifecycle_; }
    ContentCloudSync& cloudSync() { return cloudSync_; }
    SyncGateway& syncGateway() { return syncGateway_; }
    InboxService& inbox() { return inbox_; }
    ReaderWebViewPool& readerViews() { return readerViews_; }
    ThoughtsBadgeController& thoughtsBadge() { return thoughtsBadge_; }

    // The screens that the workspace and the reader open; the root fills the slots that exist.
    DesktopWorkspaceScreens& workspaceScreens() { return workspaceScreens_; }
    // The screens the settings pages show but later parts build; the root fills the slots.
    SettingsScreens& settingsScreens() { return settingsScreens_; }
    // The page of the sync bar's history frame, the settings pages' sync history slot; empty until
    // the sync history screen fills it.
    DesktopSyncHistoryPage& syncHistoryPage() { return settingsScreens_.syncHistory; }
    ReaderScreenSheets& readerSheets() { return readerSheets_; }

    // What each screen is built with.
    ReaderScreenServices readerScreen();
    ReaderNavigationServices readerNavigation();
    // The source page: the shared signed-in site profile and the one capture extractor.
    OriginalWebServices originalWeb();
    DesktopWorkspaceDeps workspace();
    // The signed-in state is the launched account library's (none before the launch).
    DesktopSettingsHubServices settingsHub();
    AppShellServices shell();
    // The phone layout's tabs; the search page and the collections and mine tabs are slots. The
    // collections tab's loads wait for `startupReady`; null: they run at once.
    PhoneTabShellDeps phoneShell(StartupReady* startupReady = nullptr);
    // The phone layout's article search page.
    ArticleSearchDeps articleSearch();
    // A collection's page of the phone layout.
    CollectionDetailScreenDeps collectionDetail();
    // The collection page over the window of `context`; `onClosed` once it is gone.
    QCoro::Task<> openCollectionPage(QPointer<QWidget> context, QString collectionId,
                                     std::function<void()> onClosed);
    // The phone layout's "我的" tab over the app's services.
    MineScreenDeps mineTab();
    // The thoughts, statistics or recycle-bin screen; with `onBack` as a pushed page with a back
    // arrow. Null for a kind that is an article list.
    QWidget* librarySectionScreen(DesktopNavKind kind, QWidget* parent, std::function<void()> onBack = {});
    // The account container is the launched library's (null before the launch).
    ContentAppServices contentApp();

    // Puts the preferences, the secure store, the clock and the account client into the account
    // library's container, before anything reads them.
    void provideTo(ProviderContainer& container);
    // At start-up, before the root is built: library changes reach the backup's debounce, and
    // today's snapshot is written unless the folder holds one. Runs once.
    void startAutomaticBackups();
    // At start-up, after a restore left behind is settled: the search index catches up in the
    // background, now and after every change of the library. Runs once.
    void startSearchIndexing();
    BackupService& backups() { return backups_; }

private:
    // The build's parse roads, a parse server set in the settings file, and this machine's reader.
    ParseServiceOptions parseOptions(const ParseServiceOptions& built);
    void fillBackupSlots();

    Clock& clock_;
    Preferences preferences_;
    std::unique_ptr<SecureStore> secureStore_;
    QNetworkAccessManager network_;
    HttpHost httpHost_;
    CloudBackendMakers cloudBackends_;
    AiService ai_;
    SettingsController settings_;
    TranslationService translation_{ai_};
    AppDatabase database_;
    UniqueMillis uniqueMillis_;
    SaveBus saveBus_;
    WebClipper clipper_;
    CaptureExtractor captureExtractor_;
    HiddenPageReader pageReader_{captureExtractor_};
    ArticleRepository articles_;
    AnnotationStore annotationStore_{articles_.store()};
    AnnotationEditor annotations_{annotationStore_};
    ReadingStatistics statistics_{articles_.store()};
    LibrarySearch search_{articles_.store()};
    RecycleBin recycleBin_{articles_.store()};
    CollectionStore collections_{articles_.store(), preferences_};
    ArticleSearchIndexer searchIndexer_{database_, articles_.dataDirResolver()};
    std::optional<LibraryStore::ListenerId> searchIndexListener_;
    PaperThemeController themes_;
    AppToast toast_;
    SearchHistoryManager searchHistory_{preferences_};
    QtShareDesktop shareDesktop_;
    ShareService share_;
    ExportService exports_;
    ImportService imports_;
    BackupService backups_;
    std::optional<LibraryStore::ListenerId> backupListener_;
    ExportDataSlots exportDataSlots_;
    std::unique_ptr<QtWindowManager> windowManager_;
    std::unique_ptr<DesktopWindowBootstrap> windowBootstrap_;
    ContentLifecycle lifecycle_;
    ContentCloudSync cloudSync_;
    ContentLifecycleSyncGateway syncGateway_;
    InboxService inbox_;
    ReaderWebViewPool readerViews_;
    ThoughtsBadgeController thoughtsBadge_;
    DesktopWorkspaceScreens workspaceScreens_;
    DesktopCollectionDialogFlows collectionFlows_;
    SettingsScreens settingsScreens_;
    ReaderScreenSheets readerSheets_;
    lumora::IncomingLinkSource* links_;
};
