/*
 * Builds the application's services as members of one object and hands out bundles of pointers and
 * callbacks to the screens. programSetup gathers the real surroundings, the constructor builds the
 * services from them and fills the slot tables (workspaceScreens_, readerSheets_,
 * exportDataSlots_, settingsScreens_), and methods such as workspace, shell and mineTab assemble a
 * fresh bundle per call. Bundles point into this object and callbacks capture it, so it has to
 * outlive the screens. Account-dependent slots look up TovaniAccount when used, which lets this
 * object be built before the account library is launched.
 */
#include "app/app_services.h"

#include "account/src/async/detached_task.h"
#include "account/src/cloud/cloud_connection_test.h"
#include "account/src/cloud/transport/baidu_pan_backend.h"
#include "account/src/cloud/transport/s3_backend.h"
#include "account/src/cloud/transport/webdav_backend.h"
#include "account/src/config/account_server.h"
#include "account/src/providers/account_providers.h"
#include "account/src/services/secure_store.h"
#include "account/src/ui/avatar/tovani_avatar.h"
#include "account/src/ui/campaigns/campaign_center.h"
#include "account/src/ui/screens/about_screen.h"
#include "account/src/ui/screens/account_screen.h"
#include "account/src/ui/screens/cloud_sync_entry.h"
#include "account/src/ui/screens/feedback_screen.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/src/utils/app_temp_directory.h"
#include "account/src/utils/clock.h"
#include "account/tovani_account.h"
#include "app/core/desktop_window_bootstrap.h"
#include "app/core/theme/app_theme.h"
#include "app/core/window_manager.h"
#include "app/features/agent/agent_access_screen.h"
#include "app/features/desktop/desktop_page_stack.h"
#include "app/features/desktop/inspector/desktop_inspector_pane.h"
#include "app/features/desktop/settings_hub/desktop_settings_hub.h"
#include "app/features/desktop/workspace/desktop_workspace_shell.h"
#include "app/features/desktop/workspace/reader_desktop_pane.h"
#include "app/features/export/auto_backup/backup_settings_screen.h"
#include "app/features/export/batch_import/batch_import_screen.h"
#include "app/features/export/data_screen/import_preview_sheet.h"
#include "app/features/export/import_dialogs.h"
#include "app/features/library/collections/collection_cover_sheet.h"
#include "app/features/library/collections/collection_membership_sheet.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/widgets/add_article_sheet.h"
#include "app/features/mine/recall_screen.h"
#include "app/features/mine/recycle_bin_screen.h"
#include "app/features/mine/stats_dashboard_screen.h"
#include "app/features/reader/ai/reader_ai.h"
#include "app/features/reader/details/reader_details.h"
#include "app/features/reader/find/reader_search.h"
#include "app/features/reader/notes/reader_notes.h"
#include "app/features/reader/options/typography_sheet.h"
#include "app/features/reader/share/reader_share.h"
#include "app/features/settings/ai_settings_sheet.h"
#include "app/features/settings/settings_controller.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/shell/phone/article_search_page.h"
#include "app/features/shell/phone/collections/collections_list_screen.h"
#include "app/features/sync/annotation_sync_engine.h"
#include "app/features/sync/content_file_sync.h"
#include "app/features/sync/sync_history_screen.h"
#include "app/features/thoughts/thoughts_screen.h"
#include "app/ui/confirm_dialog.h"

#include <QApplication>
#include <QMainWindow>
#include <QStandardPaths>
#include <lumora/host_api.h>
#include <stdexcept>
#include <string>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Lets a required part be checked inside the constructor's initializer list. A plain pointer and a
// moved unique_ptr both pass through with their value category kept, so the caller can dereference
// the first and take over the second. A null part throws invalid_argument with its name, for
// example "the app's services need their clock", before anything uses it.
template <typename T>
T&& given(T&& part, const char* name)
{
    if (!part)
        throw std::invalid_argument(std::string("the app's services need their ") + name);
    return std::forward<T>(part);
}

// One table of makers serves the content sync, the agent push, the file sync and the connection
// test, so a backend registered here is available to them all.
CloudBackendMakers makeCloudBackends(QNetworkAccessManager& network, Clock& clock)
{
    CloudBackendMakers makers;
    registerWebDavBackend(makers, network, clock);
    registerS3Backend(makers, network, clock);
    registerBaiduPanBackend(makers, network, clock);
    return makers;
}

// A page opened from a settings screen stays inside the frame that shows the screen.
void openPageInFrame(QWidget* from, QWidget* page)
{
    // DesktopPageStack::of finds the stack around the widget; outside one, the account library's
    // page host takes the page.
    if (DesktopPageStack* pages = DesktopPageStack::of(from))
        pages->push(page);
    else
        TovaniPageHost::open(from, page);
}

// An account screen as a settings pane with its own page stack; none before the account library
// is launched, and the hub shows what an empty slot shows.
QWidget* paneOfAccountScreen(const std::function<QWidget*(ProviderContainer&)>& screen)
{
    // Looked up each time a pane is made, so a slot filled before the launch starts to work after
    // it.
    ProviderContainer* account = TovaniAccount::container();
    if (account == nullptr)
        return nullptr;
    return new TovaniPageStack(screen(*account));
}

// The account pane and the rail's avatar, built on the launched account library; before the
// launch they cannot be built and their places show what an empty slot shows.
void fillAccountSettingsSlots(SettingsScreens& screens)
{
    screens.account = [] {
        return paneOfAccountScreen([](ProviderContainer& account) -> QWidget* {
            return new AccountScreen(account,
                                     {.avatarEditable = true, .pickAvatarImage = pickAvatarImageFile});
        });
    };
    screens.avatar = [](QWidget* fallback) -> QWidget* {
        ProviderContainer* account = TovaniAccount::container();
        // The fallback widget goes back unchanged while there is no account; otherwise it is
        // handed to the avatar.
        if (account == nullptr)
            return fallback;
        // The configuration is there whenever the container is: launch publishes it first, and
        // shutDown drops it after the container. An empty product name gives an empty initial.
        const QString initial = TovaniAccount::config()->productName.left(1);
        return new TovaniAvatar(account->read(avatarStoreProvider), 15, initial, {.fallback = fallback});
    };
}

// The installation's id as the launched account library keeps it. The content lifecycle first
// asks at the launch's start hook, when the container is there.
QCoro::Task<QString> launchedAccountDeviceId()
{
    ProviderContainer* account = TovaniAccount::container();
    // Thrown inside the coroutine, so the caller meets it on awaiting the task, not on the call.
    if (account == nullptr)
        throw std::logic_error("the account library has not started");
    co_return co_await account->read(sessionStorageProvider).getDeviceId();
}

// The workspace's source page: its lists reload once it closed, whatever its answer.
QCoro::Task<> browseOriginal(QWidget* context, Article article, OriginalWebRequest request,
                             OriginalWebServices services)
{
    // The bool answer is dropped and the wrapper returns a task without a value, so the caller
    // learns only that the page closed. An exception from the page still passes on.
    QCoro::Task<bool> browsing =
        openOriginalWebScreen(context, std::move(article), request, std::move(services));
    co_await std::move(browsing);
}

} // namespace

ParseServiceOptions AppServices::parseOptions(const ParseServiceOptions& built)
{
    // Called from the constructor's initializer list while articles_ is being built, so
    // preferences_ has to be declared before articles_ in the class. pageReader_ is only taken by
    // address here. A missing server preference, or one stored as a list, is passed on as an empty
    // text.
    ParseServiceOptions options =
        built.withServerFrom(preferences_.getString(u"pref_parse_server_url"_s).value_or(QString()));
    options.pageReader = &pageReader_;
    return options;
}

// Collects the parts a real run uses. The constructor reads its surroundings only from such a
// setup, so another caller can hand it different stores, clocks and connections. Window, channels
// and links come from the host, while the secure store and the database connection travel in the
// setup until the constructor moves them out.
AppServicesSetup AppServices::programSetup(const lumora::HostContext& host)
{
    AppServicesSetup setup;
    setup.window = host.mainWindow;
    setup.channels = host.channels;
    setup.links = host.incomingLinks;
    setup.preferencesFile = Preferences::defaultFilePath();
    setup.secureStore = std::make_unique<KeychainSecureStore>(u"lumora"_s);
    setup.databaseConnection = lazyAppConnection();
    setup.accountServerUrl = accountServerUrl();
    setup.parse = ParseServiceOptions::fromBuild();
    setup.clock = &Clock::system();
    return setup;
}

// Members are built in the order the class declares them, not in the order of this list, and many
// take earlier ones: network_ and clock_ feed cloudBackends_, which feeds the sync services, and
// articles_ feeds exports_, which feeds backups_. A member that uses another during construction
// must be declared after it. The body then joins finished members together, so its callbacks may
// name any of them.
AppServices::AppServices(AppServicesSetup setup)
    : clock_(*given(setup.clock, "clock"))
    , preferences_(setup.preferencesFile)
    , secureStore_(given(std::move(setup.secureStore), "secure store"))
    , httpHost_(network_, setup.accountServerUrl)
    , cloudBackends_(makeCloudBackends(network_, clock_))
    , ai_(network_)
    , settings_(preferences_, *secureStore_)
    , database_(given(std::move(setup.databaseConnection), "database connection"), clock_)
    , clipper_(clock_)
    , articles_(database_, std::make_unique<ParseService>(network_, parseOptions(setup.parse)),
                ArticleRepositoryServices{preferences_, saveBus_, uniqueMillis_, network_},
                ArticleRepositoryOptions{.dataDirResolver = setup.dataDirResolver, .clipper = &clipper_})
    , themes_(preferences_)
    , toast_(clock_)
    , share_(shareDesktop_)
    , exports_(articles_, database_, preferences_, clock_)
    , imports_(articles_, database_, preferences_, clock_)
    , backups_(exports_, preferences_, clock_, setup.channels)
    , lifecycle_({.clock = clock_,
                  .preferences = preferences_,
                  .makers = cloudBackends_,
                  .deviceIds = launchedAccountDeviceId,
                  .throttleIntervalMs = setup.syncThrottleIntervalMs,
                  .announceChange =
                      [this](const LibraryChange& change) {
                          // Passes the lifecycle's changes to the article store that the backup
                          // and indexing listeners are attached to.
                          articles_.store().notifyDataChanged(change);
                      }})
    , cloudSync_(
          {.clock = clock_, .preferences = preferences_, .makers = cloudBackends_, .database = database_})
    , syncGateway_(lifecycle_)
    , inbox_(articles_, clock_, setup.channels)
    , thoughtsBadge_(articles_.store(), annotationStore_, preferences_, clock_)
    , links_(setup.links)
{
    // Without a host window there is no window manager or bootstrap, and the destructor has to
    // allow for the missing bootstrap too.
    if (setup.window) {
        windowManager_ = std::make_unique<QtWindowManager>(setup.window);
        windowBootstrap_ = std::make_unique<DesktopWindowBootstrap>(*windowManager_, clock_);
        windowBootstrap_->setFocusSyncTarget(&lifecycle_);
    }
    // lifecycle_ is constructed without a database or stages; both are supplied here, before the
    // hooks below can schedule a sync through it.
    lifecycle_.bindDatabase(database_);
    ContentSyncStageMakers stages;
    // A maker, not a finished engine: credential, database, throttle and work folder arrive with
    // the call, while backends, preferences and clock come from this object.
    stages.annotations = [this](const CloudCredential& credential, AppDatabase& database,
                                SyncThrottle& throttle,
                                const QString& workDir) -> std::unique_ptr<AnnotationSyncStage> {
        return std::make_unique<AnnotationSyncEngine>(AnnotationSyncEngine::Setup{.makers = cloudBackends_,
                                                                                  .credential = credential,
                                                                                  .database = database,
                                                                                  .throttle = throttle,
                                                                                  .preferences = preferences_,
                                                                                  .clock = clock_,
                                                                                  .workDir = workDir});
    };
    // dataDir is copied into the closure because `setup` is the constructor's own parameter and is
    // gone by the time a sync asks for this stage.
    stages.contentFiles = [this, dataDir = setup.dataDirResolver](AppDatabase& database,
                                                                  std::function<void()> afterPush) {
        return std::make_unique<ContentFileSync>(
            ContentFileSyncServices{database, cloudBackends_, clock_, dataDir}, std::move(afterPush));
    };
    lifecycle_.setStageMakers(std::move(stages));
    // Every committed change of the library schedules the agent push and the automatic sync.
    articles_.store().setChangeHooks({
        .scheduleAgentPush = [this] { cloudSync_.schedulePush(); },
        .scheduleAutoSync = [this] { lifecycle_.scheduleAutoSync(); },
    });
    // Sharing hands over a text without a widget, so the toast goes over whichever window is
    // active at that moment. activeWindow is null while the app has no focused window, and that
    // null is passed on.
    share_.setToastHandler([this](const QString& text) { toast_.show(QApplication::activeWindow(), text); });
    workspaceScreens_.addArticle = [this](QWidget* context, std::optional<QString> articleId,
                                          std::function<void()> onSaved) {
        // The theme is read when the sheet opens, so one changed since the start is picked up.
        AddArticleSheetServices sheet{&articles_, &toast_, AppTheme::forPaperTheme(themes_.current())};
        return AddArticleSheet::show(context, std::move(sheet),
                                     {.articleId = std::move(articleId), .onSaved = std::move(onSaved)});
    };
    workspaceScreens_.editMembership = [this](QWidget* context, Article article,
                                              std::function<void()> onChanged) {
        CollectionMembershipServices sheet{&collections_, &toast_,
                                           AppTheme::forPaperTheme(themes_.current())};
        return showCollectionMembershipSheet(context, std::move(article), std::move(onChanged),
                                             std::move(sheet));
    };
    workspaceScreens_.collectionFlows = &collectionFlows_;
    workspaceScreens_.openSyncHistory = [this](QWidget* context) {
        // The slot returns at once and the history runs on as a detached task under the given tag.
        // settingsScreens_.syncHistory is filled further down in this constructor; it is read only
        // when the slot is called, so that order does not matter.
        startDetached(showDesktopSyncHistory(context, themes_, settingsScreens_.syncHistory),
                      u"DesktopWorkspace"_s);
    };
    workspaceScreens_.openSettingsHub = [this](QWidget* context) {
        // settingsHub() is called for each opening, so an account launch in between shows up in
        // the hub's sessions.
        startDetached(showDesktopSettingsHub(context, settingsHub()), u"DesktopSettings"_s);
    };
    // The workspace passes no onBack; the phone's personal tab does, through the same function.
    workspaceScreens_.sectionScreen = [this](DesktopNavKind kind, QWidget* parent) {
        return librarySectionScreen(kind, parent);
    };
    workspaceScreens_.embeddedReader = [this](const DesktopEmbeddedReaderInputs& inputs,
                                              QWidget* parent) -> DesktopEmbeddedReader* {
        // Each pane gets a new bundle, and building it also makes the private temp folder again if
        // that was removed.
        return new ReaderDesktopPane(inputs, inputs.embedController, readerScreen(), parent);
    };
    workspaceScreens_.inspector = [this](const Article& article, ReaderEmbedController* embedController,
                                         std::function<void()> onClose, QWidget* parent) -> QWidget* {
        // The services are borrowed by pointer, and the two callbacks reach toast_, settings_ and
        // ai_ through this object, so the pane must go before it. onClose is moved through to the
        // pane.
        DesktopInspectorServices services{
            .repository = &articles_,
            .annotationStore = &annotationStore_,
            .annotations = &annotations_,
            .settings = &settings_,
            .ai = &ai_,
            .theme = &themes_,
            .toast = [this](QWidget* context, const QString& text) { toast_.show(context, text); },
            .openAiSettings =
                [this](QWidget* context) { return AiSettingsSheet::show(context, settings_, ai_); },
        };
        return makeDesktopInspectorPane(article, embedController, std::move(onClose), std::move(services),
                                        parent);
    };
    readerSheets_.openTypography = [this](ReaderScreen& reader) {
        // The reader's own support folder: the one its pages are built in.
        const QString supportDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // The options are assembled for each opening, and the sheet runs on detached after the
        // slot has returned. pickFontFile is left empty, so no picker is supplied from this side.
        startDetached(
            openTypographySheet(reader, {.preferences = &preferences_,
                                         .clock = &clock_,
                                         .toast = [this](QWidget* context,
                                                         const QString& text) { toast_.show(context, text); },
                                         .customFontsDir = readerCustomFontsFolder(supportDir),
                                         .pickFontFile = {}}),
            u"Reader"_s);
    };
    exportDataSlots_.batchImportScreen = [this]() -> QWidget* {
        // Qt's dialogs keep no state, so one serves every opening and outlives each screen.
        static QtImportDialogs dialogs;
        return new BatchImportScreen({.theme = &themes_,
                                      .repository = &articles_,
                                      .collections = &collections_,
                                      .dialogs = &dialogs,
                                      .clock = &clock_,
                                      .network = &network_});
    };
    settingsScreens_.exportData = [this]() -> QWidget* {
        // exportDataSlots_ is read when the screen is made, so the backup slots that are filled
        // after this assignment are in it.
        return new ExportDataScreen({.theme = &themes_,
                                     .toast = &toast_,
                                     .exports = &exports_,
                                     .imports = &imports_,
                                     .share = &share_,
                                     .chooseBackupFile = chooseBackupFileWithQt,
                                     .openPage = openPageInFrame,
                                     .pages = exportDataSlots_});
    };
    fillBackupSlots();
    // The about and feedback panes open their pages inside the pane.
    settingsScreens_.about = [] {
        return paneOfAccountScreen(
            [](ProviderContainer& account) -> QWidget* { return new AboutScreen(account); });
    };
    settingsScreens_.feedback = [] {
        return paneOfAccountScreen(
            [](ProviderContainer& account) -> QWidget* { return new FeedbackScreen(account); });
    };
    fillAccountSettingsSlots(settingsScreens_);
    // A factory of testers: each slot below keeps a copy, which holds just the pointer to this
    // object, and asks for a tester when its screen is made. The tester runs on the same
    // cloudBackends_ as the sync, so a test exercises the backend code that a sync would use.
    const auto connectionTester = [this]() -> CloudConnectionTester {
        return [this](const CloudProviderAdapter& adapter, CloudCredential credential) {
            return testCloudConnection(cloudBackends_, adapter, std::move(credential));
        };
    };
    settingsScreens_.cloudSyncEntry = [connectionTester]() -> CloudSyncEntry* {
        return new CloudSyncEntry(connectionTester());
    };
    // Its own page stack, so "修改配置" opens in place in the sync bar's frame too.
    settingsScreens_.syncHistory = [this, connectionTester]() -> QWidget* {
        return new TovaniPageStack(new SyncHistoryScreen({.lifecycle = &lifecycle_,
                                                          .database = &database_,
                                                          .theme = &themes_,
                                                          .toast = &toast_,
                                                          .share = &share_,
                                                          .clock = &clock_,
                                                          .connectionTest = connectionTester()}));
    };
    workspaceScreens_.openOriginal = [this](QWidget* context, Article article, bool autoCapture) {
        // Capturing is the caller's choice here, while replaceBody is fixed to false; the reader's
        // own callback in readerScreen passes both.
        return browseOriginal(context, std::move(article), {.capture = autoCapture, .replaceBody = false},
                              originalWeb());
    };
    // The fill functions get the same table that already holds openTypography. readerScreen hands
    // this table to each reader, so it has to be complete before the first one is built.
    fillReaderNoteSlots(readerSheets_);
    fillReaderSearchSlots(readerSheets_);
    fillReaderShareSlots(readerSheets_);
    fillReaderDetailSlots(readerSheets_);
    fillReaderAiSlots(readerSheets_, {.ai = &ai_,
                                      .settings = [this] { return &settings_; },
                                      .annotationStore = &annotationStore_,
                                      .clock = &clock_,
                                      .toast = &toast_});
    settingsScreens_.agentAccess = [this]() -> QWidget* {
        // The screen goes back through the page stack that shows it.
        auto shown = std::make_shared<QPointer<QWidget>>();
        // onBack is needed to construct the screen, yet has to find that same screen, so it
        // captures a shared holder that is still empty here. The holder is filled as soon as the
        // constructor returns. Its QPointer reads null once the screen is deleted, so a late call
        // meets no dangling pointer.
        auto* screen = new AgentAccessScreen({.theme = &themes_,
                                              .cloudSync = &cloudSync_,
                                              .preferences = &preferences_,
                                              .clock = &clock_,
                                              .onBack = [shown] {
                                                  // A screen shown outside a desktop page stack has
                                                  // nothing to pop, and the callback then does
                                                  // nothing.
                                                  if (DesktopPageStack* pages = DesktopPageStack::of(*shown))
                                                      pages->pop();
                                              }});
        *shown = screen;
        return screen;
    };
}

// Adds the automatic backup entries to exportDataSlots_, which the data export screen receives as
// its pages. Whether a backup is configured is asked of backups_ on each call and not remembered
// here, so a change in the settings screen shows at the next question.
void AppServices::fillBackupSlots()
{
    exportDataSlots_.backupConfigured = [this] {
        return backups_.hasConfigured();
    };
    exportDataSlots_.backupSettingsScreen = [this]() -> QWidget* {
        // The screen goes back through the frame that shows it.
        auto shown = std::make_shared<QPointer<QWidget>>();
        // Uses the same late-filled holder as the agent access screen: onBack must find a screen
        // that does not exist yet while its services are being listed.
        auto* screen = new BackupSettingsScreen({
            .theme = &themes_,
            .toast = &toast_,
            .backups = &backups_,
            .imports = &imports_,
            .clock = &clock_,
            .pickDirectory =
                [](QWidget* parent) {
                    QtImportDialogs dialogs;
                    return pickBackupDirectory(dialogs, parent);
                },
            .testWritable =
                [this](QString handle) { return testBackupWritable(std::move(handle), backups_.channels()); },
            .confirmRestore =
                [this](QWidget* context, ImportPreview preview) {
                    return showImportPreviewSheet(context, themes_, std::move(preview));
                },
            .confirmDisable =
                [](QWidget* context) {
                    return confirmAction(context, u"停止自动备份？"_s,
                                         u"已保存在文件夹里的快照不会被删除，可随时重新开启。"_s,
                                         {.cancelText = u"取消"_s, .confirmText = u"停止"_s, .tonal = true});
                },
            .onBack =
                [shown] {
                    // Two frames are possible: in a desktop stack the page is popped, elsewhere
                    // the page host closes the screen. The second branch tests the pointer first,
                    // since the screen may already be deleted.
                    if (DesktopPageStack* pages = DesktopPageStack::of(*shown))
                        pages->pop();
                    else if (*shown)
                        TovaniPageHost::close(*shown);
                },
        });
        *shown = screen;
        return screen;
    };
}

// backupListener_ doubles as the started flag, so a second call adds no second listener and asks
// for no second snapshot. The listener is in place before today's snapshot is requested, so a
// change made while that task waits still reaches backups_. The kept id lets the destructor remove
// the listener.
void AppServices::startAutomaticBackups()
{
    if (backupListener_)
        return;
    backupListener_ = articles_.store().addChangeListener([this] { backups_.onDataChanged(); });
    // backups_ is both sender and context object, so Qt drops the connection together with it. The
    // handler uses toast_ through `this`, so toast_ must live as long as backups_ can emit.
    QObject::connect(&backups_, &BackupService::goodSnapshotsKept, &backups_,
                     [this](qint64 newestArticles, qint64 keptArticles) {
                         // This message stays for eight seconds; failureToastOptions receives
                         // these options and supplies the ones the toast is shown with.
                         ToastOptions options;
                         options.duration = std::chrono::seconds(8);
                         toast_.show(QApplication::activeWindow(),
                                     BackupService::keptSnapshotsText(newestArticles, keptArticles),
                                     failureToastOptions(options));
                     });
    // Takes backups_ as a parameter instead of capturing it: a coroutine made from a lambda
    // reaches its captures through the closure object, and this closure is gone when
    // startAutomaticBackups returns. The reference parameter is kept in the coroutine's own frame
    // and stays good while backups_ lives.
    auto ensureQuietly = [](BackupService& backups) -> QCoro::Task<> {
        try {
            co_await backups.ensureTodaySnapshot();
        } catch (...) {
            // The write has logged it; the start goes on.
        }
    };
    startDetached(ensureQuietly(backups_), u"Backup"_s);
}

// The listener id marks the indexing as started, so only the first call has an effect. The direct
// schedule() after registering covers articles that were stored before the listener could report a
// change.
void AppServices::startSearchIndexing()
{
    if (searchIndexListener_)
        return;
    searchIndexListener_ = articles_.store().addChangeListener([this] { searchIndexer_.schedule(); });
    searchIndexer_.schedule();
}

// The hooks and listeners capture `this` and could run into members being destroyed, so they are
// unhooked here, while the members still exist; those go only after this body ends. The listeners
// are there only if the start methods ran, hence the tests. The window bootstrap loses its pointer
// to lifecycle_ for the same reason.
AppServices::~AppServices()
{
    // Nothing may call back into a service that is going.
    articles_.store().setChangeHooks({});
    if (searchIndexListener_)
        articles_.store().removeChangeListener(*searchIndexListener_);
    if (backupListener_)
        articles_.store().removeChangeListener(*backupListener_);
    if (windowBootstrap_)
        windowBootstrap_->setFocusSyncTarget(nullptr);
}

// Assembles what a reader needs as pointers into this object, plus callbacks for work that must
// use the state of the moment. The embedded desktop pane takes the bundle directly; readers opened
// as pages get it through readerNavigation.
ReaderScreenServices AppServices::readerScreen()
{
    ReaderScreenServices services;
    services.repository = &articles_;
    services.collections = &collections_;
    services.annotationStore = &annotationStore_;
    services.recycleBin = &recycleBin_;
    services.annotations = &annotations_;
    services.sessions = &database_.readingSessionsDao();
    services.preferences = &preferences_;
    services.theme = &themes_;
    services.clock = &clock_;
    services.toast = &toast_;
    services.bridgeFactory = webViewReaderBridges(readerViews_);
    services.scheduleAgentPush = [this] {
        cloudSync_.schedulePush();
    };
    services.sheets = readerSheets_;
    services.share = &share_;
    services.shareDesktop = &shareDesktop_;
    services.network = &network_;
    // Asks for the private temp folder now, creating it if needed. The path is empty when the
    // folder cannot be made private to this user, and the reader is then handed that empty path.
    services.tempDir = AppTempDirectory::path();
    // The AI configuration is loaded from the two stores on each request and not copied here, so a
    // change saved in the settings counts from the next load.
    services.translation = ReaderTranslationServices{
        .service = &translation_,
        .loadAiConfig = [this] { return SettingsController::loadAiConfig(preferences_, *secureStore_); },
        .openAiSettings =
            [this](QWidget* context) {
                return AiSettingsSheet::show(context, settings_, ai_);
            }};
    services.openOriginalWeb = [this](QWidget* context, Article article, bool capture, bool replaceBody) {
        return openOriginalWebScreen(context, std::move(article),
                                     {.capture = capture, .replaceBody = replaceBody}, originalWeb());
    };
    return services;
}

// Shared by three ways to a source page: the workspace slot, the reader's own callback and the
// capture of a bare link. profile and openWithSystem are left unset for all of them.
OriginalWebServices AppServices::originalWeb()
{
    return {.repository = &articles_,
            .theme = &themes_,
            .toast = &toast_,
            .extractor = &captureExtractor_,
            .share = &share_,
            .profile = nullptr,
            .openWithSystem = {}};
}

// Extends readerScreen() with what is needed to open an article as a page. The openReader
// callbacks below call it once per opening, so a reader starts from the services and slots as they
// are then; contentApp calls it once for its whole bundle.
ReaderNavigationServices AppServices::readerNavigation()
{
    ReaderNavigationServices services;
    services.repository = &articles_;
    services.screen = readerScreen();
    // A bare link opened for reading: its source page captures it first.
    services.captureOriginal = [this](QWidget* context, Article article) {
        // Capture is fixed to on here, unlike in the workspace slot, where the caller chooses.
        return openOriginalWebScreen(context, std::move(article), {.capture = true, .replaceBody = false},
                                     originalWeb());
    };
    return services;
}

DesktopWorkspaceDeps AppServices::workspace()
{
    DesktopWorkspaceDeps deps;
    deps.repository = &articles_;
    deps.collections = &collections_;
    deps.annotationStore = &annotationStore_;
    deps.search = &search_;
    deps.recycleBin = &recycleBin_;
    deps.saveBus = &saveBus_;
    deps.theme = &themes_;
    deps.sync = &syncGateway_;
    deps.clock = &clock_;
    deps.toast = [this](QWidget* context, const QString& text) {
        toast_.show(context, text);
    };
    deps.failureToast = [this](QWidget* context, const QString& text) {
        toast_.show(context, text, failureToastOptions());
    };
    deps.screens = workspaceScreens_;
    deps.thoughtsBadge = &thoughtsBadge_;
    return deps;
}

// Collects the services for the settings pages, used whole by the desktop hub and in part by the
// phone's settings screen.
DesktopSettingsHubServices AppServices::settingsHub()
{
    DesktopSettingsHubServices services;
    services.theme = &themes_;
    services.settings = &settings_;
    services.ai = &ai_;
    services.toast = &toast_;
    // Before the launch there is no session to offer, and the field keeps its default. Afterwards
    // the pointer leads into the account container, so it is good only while that container lives.
    if (ProviderContainer* account = TovaniAccount::container())
        services.sessions = &account->read(sessionProvider);
    services.screens = settingsScreens_;
    // A function instead of a fixed path: each call creates the folder if it is missing and checks
    // again that it is private.
    services.cacheFolder = [] {
        return AppTempDirectory::path();
    };
    return services;
}

// Gives the shell factories for both layouts instead of finished widgets. Each factory calls
// workspace() or phoneShell() when it runs, so a layout that is not shown builds nothing, and one
// built after the account launch sees the account.
AppShellServices AppServices::shell()
{
    AppShellServices services;
    services.repository = &articles_;
    services.preferences = &preferences_;
    services.inbox = &inbox_;
    services.themes = &themes_;
    services.toast = &toast_;
    services.links = links_;
    services.clipper = &clipper_;
    services.makeWorkspace = [this](StartupReady* startupReady, DesktopLayoutMode mode, QWidget* parent) {
        return new DesktopWorkspaceShell(startupReady, mode, workspace(), parent);
    };
    services.makePhoneShell = [this](StartupReady* startupReady, QWidget* parent) {
        // startupReady is needed twice: by the tab shell itself and, through the dependencies, by
        // the collections list.
        return new PhoneTabShell(phoneShell(startupReady), startupReady, parent);
    };
    return services;
}

// Fills the dependencies tab by tab: library, collections and mine. The latter two are factories
// that receive the parent widget when their screen is made, and each has an onSelected callback
// that refreshes a screen already there.
PhoneTabShellDeps AppServices::phoneShell(StartupReady* startupReady)
{
    PhoneTabShellDeps deps;
    // An alias, so the assignments below write straight into deps.
    LibraryScreenDeps& library = deps.library;
    library.repository = &articles_;
    library.collections = &collections_;
    library.annotationStore = &annotationStore_;
    library.recycleBin = &recycleBin_;
    library.saveBus = &saveBus_;
    library.theme = &themes_;
    library.toast = &toast_;
    library.clock = &clock_;
    library.sync = &syncGateway_;
    library.inbox = &inbox_;
    library.settings = &settings_;
    library.openReader = [this](QWidget* context, Article article) {
        return openArticleReader(context, std::move(article), {}, readerNavigation());
    };
    // Takes the slot filled in the constructor, so phone and desktop open a source page the same
    // way.
    library.openOriginal = workspaceScreens_.openOriginal;
    library.openSearch = [this](QWidget* context) {
        return showArticleSearch(context, articleSearch());
    };
    deps.thoughtsBadge = &thoughtsBadge_;
    deps.collections.make = [this, startupReady](QWidget* parent) {
        // If the parent is deleted while a callback is still held, the QPointer reads null instead
        // of dangling. openReader does not use it: its own parameter of the same name hides it.
        const QPointer<QWidget> context(parent);
        return new CollectionsListScreen(
            {.collections = &collections_,
             .theme = &themes_,
             .toast = &toast_,
             .preferences = &preferences_,
             .startupReady = startupReady,
             .openReader =
                 [this](QWidget* context, Article article) {
                     return openArticleReader(context, std::move(article), {}, readerNavigation());
                 },
             .openCollection =
                 [this, context](const QString& id, std::function<void()> onClosed) {
                     // onClosed travels into the task and runs only after the collection page has
                     // closed, which openCollectionPage sees to.
                     startDetached(openCollectionPage(context, id, std::move(onClosed)),
                                   u"CollectionDetail"_s);
                 },
             .chooseCover =
                 [this, context](const Collection& collection, std::function<void()> onChanged) {
                     startDetached(showCollectionCoverSheet(
                                       context, collection, std::move(onChanged),
                                       {&collections_, AppTheme::forPaperTheme(themes_.current())}),
                                   u"CollectionCover"_s);
                 }},
            parent);
    };
    deps.collections.onSelected = [](QWidget* screen) {
        // onSelected gets a plain QWidget; the cast turns null or a screen of another type into a
        // no-op.
        if (auto* collections = qobject_cast<CollectionsListScreen*>(screen))
            collections->reload();
    };
    deps.mine.make = [this](QWidget* parent) {
        return new MineScreen(mineTab(), parent);
    };
    deps.mine.onSelected = [](QWidget* screen) {
        if (auto* mine = qobject_cast<MineScreen*>(screen))
            mine->refresh();
    };
    return deps;
}

// Shows the page and then tells the caller that it has closed. The arguments are taken by value
// because the task is started detached and goes on after the caller has returned; the QPointer
// covers a widget deleted in the meantime. If showing the page ends in an exception, onClosed does
// not run.
QCoro::Task<> AppServices::openCollectionPage(QPointer<QWidget> context, QString collectionId,
                                              std::function<void()> onClosed)
{
    // The list reloads once the page is closed; the changes made on it need no call of their own.
    QCoro::Task<> showing = showCollectionDetail(context, collectionDetail(), std::move(collectionId), [] {});
    co_await std::move(showing);
    if (onClosed)
        onClosed();
}

// Built anew for each collection page. Articles opened from it go through the same
// readerNavigation() as those opened from the library tab, so they get the same reader services.
CollectionDetailScreenDeps AppServices::collectionDetail()
{
    CollectionDetailScreenDeps deps;
    deps.repository = &articles_;
    deps.collections = &collections_;
    deps.annotationStore = &annotationStore_;
    deps.recycleBin = &recycleBin_;
    deps.theme = &themes_;
    deps.toast = &toast_;
    deps.openReader = [this](QWidget* context, Article article) {
        return openArticleReader(context, std::move(article), {}, readerNavigation());
    };
    return deps;
}

// Assembles the phone's personal tab and the pages reached from it. Services are pointers, while
// the pages are factories taking a parent and an onBack callback, so the tab decides when a page
// is made and how it is left.
MineScreenDeps AppServices::mineTab()
{
    MineScreenDeps deps;
    deps.readingStatistics = &statistics_;
    deps.theme = &themes_;
    deps.toast = &toast_;
    deps.badge = &thoughtsBadge_;
    // The state belongs to lifecycle_, so the tab must not outlive it.
    deps.syncState = &lifecycle_.syncState();
    deps.sync = &syncGateway_;
    // Sessions and the campaign icon are offered only after the launch. The icon's factory keeps
    // the container pointer found here and does not look it up again, so it must not be called
    // once shutDown has run.
    if (ProviderContainer* account = TovaniAccount::container()) {
        deps.sessions = &account->read(sessionProvider);
        deps.announcementsIcon = [account](QWidget* parent) {
            return new CampaignCenterIcon(*account, parent);
        };
    }
    // This closure captures nothing, so the coroutine depends on no closure data while it runs.
    // The version is fixed at build time by the LUMORA_VERSION macro.
    deps.readVersion = []() -> QCoro::Task<QString> {
        co_return QStringLiteral(LUMORA_VERSION);
    };
    deps.screens = settingsScreens_;
    // A function that returns a page factory: section(DesktopNavKind::Stats) gives a callable that
    // later runs librarySectionScreen with Stats, the parent and the onBack it receives. The inner
    // lambda copies `this` and kind, so it stays usable after the local `section` is gone.
    auto section = [this](DesktopNavKind kind) {
        return [this, kind](QWidget* parent, std::function<void()> onBack) {
            return librarySectionScreen(kind, parent, std::move(onBack));
        };
    };
    deps.statistics = section(DesktopNavKind::Stats);
    deps.thoughts = section(DesktopNavKind::Thoughts);
    deps.recycleBin = section(DesktopNavKind::RecycleBin);
    deps.recall = [this](QWidget* parent, std::function<void()> onBack) {
        // The reader opens at the anchor as its initial scroll percentage and without a search
        // text, the reverse of what articleSearch passes.
        return new RecallScreen({.repository = &articles_,
                                 .database = &database_,
                                 .theme = &themes_,
                                 .clock = &clock_,
                                 .openReader =
                                     [this](QWidget* context, Article article, double anchor) {
                                         return openArticleReader(context, std::move(article),
                                                                  {.initialScrollPercent = anchor,
                                                                   .initialSearchQuery = std::nullopt},
                                                                  readerNavigation());
                                     },
                                 .onBack = std::move(onBack),
                                 .random = {}},
                                parent);
    };
    deps.settings = [this](QWidget* parent, std::function<void()> onBack) {
        // Built when the page opens, not with the tab. The hub's sessions are not passed on to
        // this screen.
        const DesktopSettingsHubServices hub = settingsHub();
        return new SettingsScreen({.theme = hub.theme,
                                   .settings = hub.settings,
                                   .ai = hub.ai,
                                   .toast = hub.toast,
                                   .screens = hub.screens,
                                   .cacheFolder = hub.cacheFolder,
                                   .onBack = std::move(onBack)},
                                  parent);
    };
    return deps;
}

// Serves the phone's search page and the search the content app opens with a keyword. Its
// openReader hands the search text to the reader as initialSearchQuery and gives no scroll
// position; an absent query stays absent.
ArticleSearchDeps AppServices::articleSearch()
{
    ArticleSearchDeps deps;
    deps.repository = &articles_;
    deps.search = &search_;
    deps.history = &searchHistory_;
    deps.clock = &clock_;
    deps.theme = &themes_;
    deps.toast = &toast_;
    deps.openReader = [this](QWidget* context, Article article, std::optional<QString> query) {
        return openArticleReader(
            context, std::move(article),
            {.initialScrollPercent = std::nullopt, .initialSearchQuery = std::move(query)},
            readerNavigation());
    };
    return deps;
}

// Maps a navigation kind to its screen in one place, for the desktop workspace and the phone's
// personal tab alike. Each handled kind returns directly, so onBack is moved at most once although
// several cases name it.
QWidget* AppServices::librarySectionScreen(DesktopNavKind kind, QWidget* parent, std::function<void()> onBack)
{
    // The screens that take this callback can keep it after the call returns; it reaches toast_
    // through `this`, not through a local.
    auto toast = [this](QWidget* context, const QString& text) {
        toast_.show(context, text);
    };
    switch (kind) {
    case DesktopNavKind::Thoughts:
        return new ThoughtsScreen(
            {.repository = &articles_,
             .annotationStore = &annotationStore_,
             .annotations = &annotations_,
             .database = &database_,
             .theme = &themes_,
             .clock = &clock_,
             .toast = toast,
             .badge = &thoughtsBadge_,
             .openReader =
                 [this](QWidget* context, Article article, std::optional<double> anchor) {
                     // The anchor is optional: with a value the reader starts at that scroll
                     // percentage, without one it gets no starting position.
                     return openArticleReader(
                         context, std::move(article),
                         {.initialScrollPercent = anchor, .initialSearchQuery = std::nullopt},
                         readerNavigation());
                 },
             .onBack = std::move(onBack)},
            parent);
    case DesktopNavKind::Stats:
        return new StatsDashboardScreen(
            {.statistics = &statistics_, .theme = &themes_, .clock = &clock_, .onBack = std::move(onBack)},
            parent);
    case DesktopNavKind::RecycleBin:
        return new RecycleBinScreen({.repository = &articles_,
                                     .recycleBin = &recycleBin_,
                                     .theme = &themes_,
                                     .toast = toast,
                                     .onBack = std::move(onBack)},
                                    parent);
    default:
        // Other kinds have no screen here, so the caller has to be ready for null; onBack is then
        // dropped unused.
        return nullptr;
    }
}

// The widest bundle: it contains shell() and readerNavigation() whole, and both are assembled now,
// not at first use. The factories and callbacks inside them still do their work when they are
// called.
ContentAppServices AppServices::contentApp()
{
    ContentAppServices services;
    services.database = &database_;
    services.themes = &themes_;
    services.shell = shell();
    services.reader = readerNavigation();
    services.openArticleSearch = [this](QWidget* context, const QString& keyword) {
        // The keyword is passed along here, while the phone's library tab opens the same search
        // without one.
        startDetached(showArticleSearch(context, articleSearch(), keyword), u"ArticleSearch"_s);
    };
    // Read once for this bundle, so it is null, and stays null in it, when the bundle is made
    // before the launch.
    services.account = TovaniAccount::container();
    services.attachThoughtsBadge = [this] {
        return thoughtsBadge_.attach();
    };
    return services;
}

// Puts this object's services into the container, so the account library and the app share one
// preferences store, one secure store and one clock. unowned leaves their lifetime with this
// object, so the container has to go first: TovaniAccount::shutDown belongs before this object's
// destruction. The overrides should be in place before these providers are read, for instance
// through TovaniLaunchOptions::overrides, which launch runs ahead of its first read.
void AppServices::provideTo(ProviderContainer& container)
{
    container.override(preferencesProvider, ProviderContainer::unowned(preferences_));
    container.override(secureStoreProvider, ProviderContainer::unowned(*secureStore_));
    container.override(clockProvider, ProviderContainer::unowned(clock_));
    // The client comes from httpHost_, which was built with the account server address of the
    // setup.
    container.override(accountClientProvider, ProviderContainer::unowned(httpHost_.accountClient()));
    container.override(settingsControllerProvider, ProviderContainer::unowned(settings_));
    container.override(shareServiceProvider, ProviderContainer::unowned(share_));
}
