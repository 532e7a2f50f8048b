#pragma once

#include "app/features/desktop/desktop_nav_section.h"
#include "app/features/library/article.h"
#include "app/features/library/collections/collection.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class ArticleRepository;
class AnnotationStore;
class Clock;
class CollectionStore;
struct DesktopLibrarySnapshot;
class SyncGateway;
class DesktopWorkspaceShellState;
class LibrarySearch;
class PaperThemeController;
class RecycleBin;
class ReaderEmbedController;
class SaveBus;
class ThoughtsBadge;

// The reader as the reader column hosts it for an article with a body. A new one is made for each
// article; the two flags change while it lives.
class DesktopEmbeddedReader : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void setInspectorOpen(bool open) = 0;
    virtual void setSidebarCollapsed(bool collapsed) = 0;
};

// What an embedded reader is made with.
struct DesktopEmbeddedReaderInputs {
    Article article;
    // The workspace's one handle on its embedded readers, for the inspector to reach the page.
    ReaderEmbedController* embedController = nullptr;
    bool inspectorOpen = false;
    bool sidebarCollapsed = false;
    std::function<void()> toggleInspector;
    std::function<void()> toggleSidebar;
    // Where the page opens in place of the saved reading position (0..1); none: the saved one.
    std::optional<double> anchorPercent = std::nullopt;
    // Words the page scrolls to and marks once shown (a full-text hit opened from the list).
    std::optional<QString> searchQuery = std::nullopt;
};

// The decision of a delete confirmation, of one article or of several.
enum class DesktopDeleteChoice { Cancel, Recycle, Purge };

enum class ArticleDeleteDecision;
// What the library's delete sheets answered, as the workspace's choice.
DesktopDeleteChoice desktopDeleteChoiceOf(ArticleDeleteDecision decision);

// The collection flows that the sidebar starts. Each runs to its end on its own; `state` may be
// gone after any wait, so an implementation holds it through a QPointer.
class DesktopCollectionFlows {
public:
    virtual ~DesktopCollectionFlows() = default;
    [[nodiscard]] virtual QCoro::Task<> create(DesktopWorkspaceShellState& state, QWidget* context) = 0;
    [[nodiscard]] virtual QCoro::Task<> rename(DesktopWorkspaceShellState& state, QWidget* context,
                                               Collection collection) = 0;
    [[nodiscard]] virtual QCoro::Task<> remove(DesktopWorkspaceShellState& state, QWidget* context,
                                               Collection collection) = 0;
    [[nodiscard]] virtual QCoro::Task<> drop(DesktopWorkspaceShellState& state, QWidget* context,
                                             QList<Article> articles, Collection collection) = 0;
};

// The screens and sheets the workspace opens but other parts of the app build. The app's root fills
// each slot at start-up with the screen of the feature that owns it; an empty slot is a screen that
// has not arrived yet.
struct DesktopWorkspaceScreens {
    // The add-article sheet; with an article id it completes that bare article with pasted text.
    // `onSaved` runs after a save.
    std::function<QCoro::Task<>(QWidget* context, std::optional<QString> articleId,
                                std::function<void()> onSaved)>
        addArticle;
    // The collection membership sheet of an article; `onChanged` runs after each change.
    std::function<QCoro::Task<>(QWidget* context, Article article, std::function<void()> onChanged)>
        editMembership;
    // The single-article delete confirmation. Empty: the standard deletion dialog, whose "删除"
    // moves the article to the recycle bin.
    std::function<QCoro::Task<DesktopDeleteChoice>(QWidget* context, Article article)> confirmDelete;
    // The confirmation for `count` articles selected together. Empty: the library's batch delete
    // sheet.
    std::function<QCoro::Task<DesktopDeleteChoice>(QWidget* context, int count)> confirmBatchDelete;
    // The in-app view of the source page; completes when it is closed. Empty: the system browser.
    std::function<QCoro::Task<>(QWidget* context, Article article, bool autoCapture)> openOriginal;
    std::function<void(QWidget* context)> openSettingsHub;
    std::function<void(QWidget* context)> openSyncHistory;
    // The screen of a section that is no article list (thoughts, statistics, recycle bin).
    std::function<QWidget*(DesktopNavKind kind, QWidget* parent)> sectionScreen;
    // The embedded reader; the app's is the reader screen. Empty: a preview of the article's title,
    // source and excerpt.
    std::function<DesktopEmbeddedReader*(const DesktopEmbeddedReaderInputs& inputs, QWidget* parent)>
        embeddedReader;
    // The inspector beside the embedded reader; `onClose` closes it.
    std::function<QWidget*(const Article& article, ReaderEmbedController* embedController,
                           std::function<void()> onClose, QWidget* parent)>
        inspector;
    DesktopCollectionFlows* collectionFlows = nullptr;
};

// Everything the workspace is built over. The services and the toast are required and outlive the
// workspace; the other parts may be left empty.
struct DesktopWorkspaceDeps {
    ArticleRepository* repository = nullptr;
    CollectionStore* collections = nullptr;
    // What a purge would lose, counted on the delete sheet.
    AnnotationStore* annotationStore = nullptr;
    LibrarySearch* search = nullptr;
    RecycleBin* recycleBin = nullptr;
    SaveBus* saveBus = nullptr;
    PaperThemeController* theme = nullptr;
    SyncGateway* sync = nullptr;
    Clock* clock = nullptr; // the row dates
    // Shows a short message over the window of `context`.
    std::function<void(QWidget* context, const QString& text)> toast;
    // Shows a message of something that did not work, without the check mark of a success.
    // Empty: `toast`.
    std::function<void(QWidget* context, const QString& text)> failureToast;
    ThoughtsBadge* thoughtsBadge = nullptr; // null: no badge, nothing to mark seen
    // Empty: the system clipboard.
    std::function<void(const QString& text)> copyText;
    std::optional<DesktopWorkspaceScreens> screens; // none: no other screen has arrived yet
    // How a reload reads the library for a section. Empty: loadDesktopLibrarySnapshot over the
    // repository, the collections and the recycle bin.
    std::function<QCoro::Task<DesktopLibrarySnapshot>(DesktopNavSection section)> loadSnapshot;

    // The empty optional parts filled in. Throws std::invalid_argument when a required part is
    // missing.
    DesktopWorkspaceDeps resolved() const;
};
