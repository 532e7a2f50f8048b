#pragma once

#include "app/features/reader/article_page_builder.h"
#include "app/features/reader/options/reader_options.h"
#include "app/features/reader/reader_screen_inputs.h"
#include "app/features/reader/selection/reader_selection.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;
class ReaderHighlights;
class ReaderProgressTracker;

// What the reader screen hands the tools it hosts (find, gallery, share, …). The screen keeps the
// page, its bridge and the layout; a tool keeps its own state and reaches the screen only through
// this: to script the page, read the article as shown, use the services, and have the screen's
// layers drawn again.
class ReaderHost {
public:
    // The screen: the parent of a tool's layers and the context of its sheets and toasts.
    virtual QWidget& hostWidget() = 0;
    virtual const ReaderScreenConfig& config() const = 0;
    virtual const ReaderScreenServices& services() const = 0;
    virtual const Article& currentArticle() const = 0;
    virtual const PreparedArticlePage& preparedPage() const = 0;
    virtual ReaderOptions effectiveOptions() const = 0;
    virtual ReaderProgressTracker& progress() const = 0;
    // True once the screen has begun to go away: work that resumes then does nothing more.
    virtual bool closing() const = 0;
    // The page has its article and shows it (neither loading nor failed).
    virtual bool pageShown() const = 0;
    virtual double topInset() const = 0;
    // The page's view, or null while there is none.
    virtual QWidget* pageView() const = 0;

    // Runs a page script without waiting for it; nothing while there is no page.
    virtual void runPageScript(const QString& script) = 0;
    // Draws the screen's layers again from its state and its tools'.
    virtual void rebuild() = 0;
    // Reads the article again and builds a fresh page that opens at the top.
    [[nodiscard]] virtual QCoro::Task<> reloadArticleContent() = 0;
    // Builds and loads the page again for the same article (another view of it).
    [[nodiscard]] virtual QCoro::Task<> restartPage() = 0;
    // The translation state the page was built with, which the translation mode keeps current.
    virtual ArticleTranslationState& shownTranslation() = 0;
    // A part the app has not handed the reader yet: logged, and "即将推出" shown.
    virtual void slotMissing(const QString& name) = 0;
    // The note input sheet over the reader in its colours; the text as typed, or none.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> askForNote(QString quote, QString initialText,
                                                                         QString confirmLabel) = 0;

    // The highlights the screen shows, and every write to them.
    virtual ReaderHighlights& highlights() = 0;

    // The selection and the note panel, which a tool puts away before it covers the page.
    virtual bool hasSelection() const = 0;
    virtual void dismissSelection() = 0;
    virtual bool notePanelOpen() const = 0;
    virtual void closeNotePanel() = 0;

protected:
    ~ReaderHost() = default;
};
