#pragma once

#include "app/core/platform/reader_webview_adapter.h"
#include "app/features/ai/ai_config.h"
#include "app/features/library/article.h"
#include "app/features/library/highlight.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class AnnotationEditor;
class AnnotationStore;
class AppToast;
class ArticleRepository;
class CollectionStore;
class Clock;
class PaperThemeController;
class RecycleBin;
class Preferences;
class ReaderEmbedController;
class ReaderScreen;
class QNetworkAccessManager;
class ReadingSessionsDao;
class ShareDesktop;
class ShareService;
class TranslationService;
class QWidget;

// How one reader screen is opened: pushed over the window, or as the desktop workspace's pane.
struct ReaderScreenConfig {
    Article article;
    // The highlights to start from; the page's are read from the repository when it loads.
    QList<Highlight> initialHighlights;
    // Found and marked once the page has loaded; a blank query counts as none.
    std::optional<QString> initialSearchQuery;
    bool embedded = false;
    // The workspace's handle and toggles as the reader opens; later changes reach
    // ReaderScreen::embedding().
    ReaderEmbedController* embedController = nullptr;
    bool inspectorOpen = false;
    std::function<void()> onToggleInspector;
    std::function<void()> onToggleNavigation;
    bool navigationCollapsed = false;
    // Scroll fraction to open at.
    std::optional<double> anchorPercent;
};

// The sheets and panels that the reader's buttons open and that other parts of the reader build.
// The app's root fills each slot at start-up with the part that owns it. An empty slot is a sheet
// that has not arrived yet: its button stays, and a press is logged and does nothing else.
struct ReaderScreenSheets {
    std::function<void(ReaderScreen& reader)> openTypography;
    std::function<void(ReaderScreen& reader)> openArticleDetail;
    std::function<void(ReaderScreen& reader)> writeArticleNote;
    std::function<void(ReaderScreen& reader)> openShare;
    // The desktop reader's find in the article.
    std::function<void(ReaderScreen& reader)> enterSearch;
    // The selection bubble's "写想法" and "AI解读" for the current selection.
    std::function<void(ReaderScreen& reader)> writeNoteFromSelection;
    std::function<void(ReaderScreen& reader)> aiExplainFromSelection;
    // The note panel of a highlight, opened by a click on its mark.
    std::function<void(ReaderScreen& reader, const QString& highlightId)> openNotePanel;
    // The note panel's "AI解读" and a thread's "继续追问": the assistant on the highlight's latest
    // thread. Empty: the reader says the assistant has not arrived.
    std::function<void(ReaderScreen& reader, const QString& highlightId)> continueAiOnHighlight;
    // A tap on the body of the page's article notes: the article notes screen. Empty: the reader
    // says it has not arrived.
    std::function<void(ReaderScreen& reader)> openArticleNotes;
    // The byline's "AI导读": the outline of the whole article.
    std::function<void(ReaderScreen& reader)> openArticleOutline;
};

// What the byline's translate entry works with; everything outlives the readers.
struct ReaderTranslationServices {
    TranslationService* service = nullptr;
    // The stored AI settings; a storage failure fails it.
    std::function<QCoro::Task<AiConfig>()> loadAiConfig;
    // The AI settings sheet over `context`; completes when it closes.
    std::function<QCoro::Task<>(QWidget* context)> openAiSettings;
};

// What a reader screen works with. The services, the bridge factory and the push request are
// required and outlive the screen; the other parts may be left empty.
struct ReaderScreenServices {
    ArticleRepository* repository = nullptr;
    CollectionStore* collections = nullptr;
    RecycleBin* recycleBin = nullptr;
    // The stored annotations: reads and new ids.
    AnnotationStore* annotationStore = nullptr;
    // The annotation writes, over the same store.
    AnnotationEditor* annotations = nullptr;
    ReadingSessionsDao* sessions = nullptr; // the library database's
    Preferences* preferences = nullptr;
    PaperThemeController* theme = nullptr;
    Clock* clock = nullptr;
    AppToast* toast = nullptr;
    // The application-support folder; empty: QStandardPaths' AppDataLocation.
    QString supportDir;
    // Makes the page bridge: the app's is the QtWebEngine one (webViewReaderBridges).
    ReaderWebViewBridgeFactory bridgeFactory;
    // Asks for an agent snapshot push when the reader closes.
    std::function<void()> scheduleAgentPush;
    // None: no sheet has arrived yet.
    std::optional<ReaderScreenSheets> sheets;
    // Shares quotes; null: sharing is logged and does nothing else.
    ShareService* share = nullptr;
    // The image viewer's save dialog; null: "保存" says it failed.
    ShareDesktop* shareDesktop = nullptr;
    // Remote images in the viewer; null: they show as failed to load.
    QNetworkAccessManager* network = nullptr;
    // None: the byline offers no translation.
    std::optional<ReaderTranslationServices> translation;
    // Opens the article's source page over the window of `context` (capture: the capture bar and
    // automatic capture; replaceBody: a capture replaces the body) and completes when it closed,
    // with true when the user left through "正文已存好 · 去阅读". Empty: the source page has not
    // arrived, and its links say so.
    std::function<QCoro::Task<bool>(QWidget* context, Article article, bool capture, bool replaceBody)>
        openOriginalWeb;
    // Where the viewer's remote images and shared cards become files; empty: the system's temp
    // folder for images, the app's private temporary folder for cards.
    QString tempDir;

    // The empty optional parts filled in. Throws std::invalid_argument when a required part is
    // missing.
    ReaderScreenServices resolved() const;
};
