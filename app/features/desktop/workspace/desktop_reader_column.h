#pragma once

#include "app/features/desktop/workspace/desktop_column_fit.h"
#include "app/features/desktop/workspace/desktop_workspace_seams.h"
#include "app/features/library/article.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>

class DesktopDegradedArticlePane;
class DesktopEmptyReader;
class ProgressSpinner;
class PaperThemeController;
class QHBoxLayout;
class QStackedLayout;

// What the workspace hands the reader column on each rebuild.
struct DesktopReaderColumnInput {
    bool loading = true;
    std::optional<Article> selected = std::nullopt;
    bool inspectorOpen = false;
    bool sidebarCollapsed = false;
    int inspectorWidth = kDesktopInspectorWidth;
};

// The right part of a library view. In this order of precedence it shows a spinner while the
// first load runs, the empty reader without a selection, the degraded pane for an article without
// a body, and otherwise the embedded reader with the inspector beside it when that is open. A new
// reader is made whenever another article is shown.
class DesktopReaderColumn : public QWidget {
    Q_OBJECT
public:
    // Nothing: released while the workspace shows a section that is no list.
    enum class Shows { Spinner, EmptyReader, Degraded, Reader, Nothing };

    // `screens` supplies the embedded reader and the inspector; empty slots give the preview and
    // no inspector.
    DesktopReaderColumn(PaperThemeController& theme, DesktopWorkspaceScreens screens,
                        QWidget* parent = nullptr);
    ~DesktopReaderColumn() override;

    void setInput(const DesktopReaderColumnInput& input);
    // The next reader made for this article opens at `fraction` (0..1) instead of where the
    // article was saved; any other reader made first drops it.
    void openNextAt(const QString& articleId, double fraction);
    // The next reader made for this article scrolls to `query` and marks it.
    void openNextMarking(const QString& articleId, const QString& query);
    // Disposes the reader, the inspector and the degraded pane of a column that is no longer
    // shown: a hidden reader would go on counting reading time and saving progress. The next
    // setInput opens the selected article afresh.
    void release();
    Shows shows() const { return shows_; }
    DesktopEmptyReader* emptyReader() const { return empty_; }
    // The pane of the article shown without body; null otherwise.
    DesktopDegradedArticlePane* degradedPane() const;
    // The reader of the article shown; null otherwise.
    DesktopEmbeddedReader* reader() const;
    QWidget* inspector() const;
    // The one handle every reader of this column is made with.
    ReaderEmbedController* embedController() const { return embedController_.get(); }

Q_SIGNALS:
    void addArticleRequested();
    void refetchRequested(const Article& article);
    void openOriginalRequested(const Article& article);
    void completeManuallyRequested(const Article& article);
    void toggleInspectorRequested();
    void closeInspectorRequested();
    void toggleSidebarRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showDegraded(const Article& article);
    void showReader(const DesktopReaderColumnInput& input);
    void dropArticleViews();
    // Deletes `view`, handing the focus it holds to the workspace first.
    static void discard(QWidget* view);

    PaperThemeController& theme_;
    DesktopWorkspaceScreens screens_;
    std::unique_ptr<ReaderEmbedController> embedController_;
    Shows shows_ = Shows::Spinner;
    QStackedLayout* stack_;
    QWidget* spinnerPage_;
    ProgressSpinner* spinner_;
    DesktopEmptyReader* empty_;
    QPointer<DesktopDegradedArticlePane> degraded_;
    QWidget* readerPage_;
    QHBoxLayout* readerRow_;
    QPointer<DesktopEmbeddedReader> reader_;
    QPointer<QWidget> inspector_;
    // Identity of what is shown, so a rebuild with the same article keeps it.
    QString readerKey_;
    QString inspectorKey_;
    std::optional<Article> degradedArticle_;
    std::optional<std::pair<QString, double>> openNextAt_;
    std::optional<std::pair<QString, QString>> openNextMarking_;
};
