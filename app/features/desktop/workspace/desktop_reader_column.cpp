/*
 * Shows one page of a stack at a time and builds or discards the article views behind it. setInput
 * picks the page; a reader or inspector is kept while its key, made from the article's id, stays
 * the same, so a rebuild does not lose the user's place. Readers and inspectors share
 * embedController_ and have to be deleted before it. openNextAt and openNextMarking store a
 * request that the next reader built uses up, so they belong before the setInput that shows the
 * article. What the user asks for in the views leaves as signals.
 */
#include "app/features/desktop/workspace/desktop_reader_column.h"

#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/desktop_widgets.h"
#include "app/features/desktop/workspace/desktop_article_preview.h"
#include "app/features/desktop/workspace/desktop_reader_placeholders.h"
#include "app/features/reader/reader_embed_controller.h"
#include "app/ui/progress_spinner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DesktopReaderColumn::DesktopReaderColumn(PaperThemeController& theme, DesktopWorkspaceScreens screens,
                                         QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
    , screens_(std::move(screens))
    , embedController_(std::make_unique<ReaderEmbedController>())
    , stack_(new QStackedLayout(this))
    , spinnerPage_(new QWidget(this))
    , spinner_(new ProgressSpinner(28, 2.4, spinnerPage_))
    , empty_(new DesktopEmptyReader(theme, this))
    , readerPage_(new QWidget(this))
    , readerRow_(new QHBoxLayout(readerPage_))
{
    auto* spinnerLayout = new QVBoxLayout(spinnerPage_);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    readerRow_->setContentsMargins(0, 0, 0, 0);
    readerRow_->setSpacing(0);
    stack_->addWidget(spinnerPage_);
    stack_->addWidget(empty_);
    stack_->addWidget(readerPage_);
    connect(empty_, &DesktopEmptyReader::addArticleRequested, this,
            &DesktopReaderColumn::addArticleRequested);

    const auto recolour = [this] {
        spinner_->setColor(paperThemeData(theme_.current()).accent);
        update();
    };
    // The signal reports later changes only, so the first colour is set by hand.
    recolour();
    connect(&theme_, &Notifier::changed, this, recolour);
}

// The readers and the inspector go before the controller they hold. No focus is handed over: the
// workspace is going too.
DesktopReaderColumn::~DesktopReaderColumn()
{
    // Left to the base class, these child widgets would be deleted only after the members,
    // embedController_ among them, were already destroyed.
    delete degraded_;
    delete reader_;
    delete inspector_;
}

DesktopDegradedArticlePane* DesktopReaderColumn::degradedPane() const
{
    return degraded_;
}

DesktopEmbeddedReader* DesktopReaderColumn::reader() const
{
    return reader_;
}

QWidget* DesktopReaderColumn::inspector() const
{
    return inspector_;
}

void DesktopReaderColumn::setInput(const DesktopReaderColumnInput& input)
{
    // Loading is tested first, so an input with both loading and a selection closes the open
    // reader and shows the spinner.
    if (input.loading) {
        shows_ = Shows::Spinner;
        dropArticleViews();
        stack_->setCurrentWidget(spinnerPage_);
    } else if (!input.selected) {
        shows_ = Shows::EmptyReader;
        dropArticleViews();
        stack_->setCurrentWidget(empty_);
    } else if (!input.selected->contentPath) {
        shows_ = Shows::Degraded;
        showDegraded(*input.selected);
    } else {
        shows_ = Shows::Reader;
        showReader(input);
    }
}

void DesktopReaderColumn::release()
{
    // The stack always has a current page, so the empty reader stands in here; shows_ is what
    // tells this state from a missing selection.
    shows_ = Shows::Nothing;
    dropArticleViews();
    stack_->setCurrentWidget(empty_);
}

void DesktopReaderColumn::discard(QWidget* view)
{
    desktopHandFocusUp(view);
    // The members passed in are QPointers and turn null by themselves on this delete, so callers
    // reset only the keys and the stored article.
    delete view;
}

void DesktopReaderColumn::dropArticleViews()
{
    discard(degraded_);
    degradedArticle_.reset();
    discard(reader_);
    discard(inspector_);
    // With the keys empty, the next showReader builds new views even for the same article. The
    // stored openNextAt_ and openNextMarking_ requests are left alone and still apply to that next
    // reader.
    readerKey_.clear();
    inspectorKey_.clear();
}

void DesktopReaderColumn::showDegraded(const Article& article)
{
    // The pane is compared by the Article and not by its id alone as the reader is, because it
    // draws from its own copy and would go on showing old values.
    if (!degraded_ || degradedArticle_ != article) {
        dropArticleViews();
        degradedArticle_ = article;
        auto* pane = new DesktopDegradedArticlePane(article, theme_, this);
        degraded_ = pane;
        stack_->addWidget(pane);
        connect(pane, &DesktopDegradedArticlePane::refetchRequested, this,
                &DesktopReaderColumn::refetchRequested);
        connect(pane, &DesktopDegradedArticlePane::openOriginalRequested, this,
                &DesktopReaderColumn::openOriginalRequested);
        connect(pane, &DesktopDegradedArticlePane::completeManuallyRequested, this,
                &DesktopReaderColumn::completeManuallyRequested);
    }
    stack_->setCurrentWidget(degraded_);
}

void DesktopReaderColumn::openNextAt(const QString& articleId, double fraction)
{
    // One request is held at a time: a second call replaces the first, whichever article it names.
    openNextAt_ = std::pair{articleId, fraction};
    // A reader already showing this article (opened ahead of the list, say) was opened at its
    // stored place, which a reader handing over may not have saved yet: it opens again here.
    if (reader_ && readerKey_ == u"desktop-reader-"_s + articleId)
        readerKey_.clear();
}

void DesktopReaderColumn::openNextMarking(const QString& articleId, const QString& query)
{
    openNextMarking_ = std::pair{articleId, query};
    // The words are marked as the page opens: a reader already showing the article opens again.
    if (reader_ && readerKey_ == u"desktop-reader-"_s + articleId)
        readerKey_.clear();
}

void DesktopReaderColumn::showReader(const DesktopReaderColumnInput& input)
{
    const Article& article = *input.selected;
    discard(degraded_);
    degradedArticle_.reset();

    const QString readerKey = u"desktop-reader-"_s + article.id;
    // The null test also catches a reader that was deleted from elsewhere while its key stayed
    // behind.
    if (!reader_ || readerKey_ != readerKey) {
        // The old reader goes before the new one is made, so two readers never hold
        // embedController_ at once.
        discard(reader_);
        std::optional<double> anchor;
        if (openNextAt_ && openNextAt_->first == article.id)
            anchor = openNextAt_->second;
        openNextAt_.reset();
        std::optional<QString> query;
        if (openNextMarking_ && openNextMarking_->first == article.id)
            query = openNextMarking_->second;
        // Cleared even when it named another article: a request for "a" is lost if "b" opens
        // first, and "a" then opens unmarked.
        openNextMarking_.reset();
        DesktopEmbeddedReaderInputs inputs{
            .article = article,
            .embedController = embedController_.get(),
            .inspectorOpen = input.inspectorOpen,
            .sidebarCollapsed = input.sidebarCollapsed,
            .toggleInspector = [this] { Q_EMIT toggleInspectorRequested(); },
            .toggleSidebar = [this] { Q_EMIT toggleSidebarRequested(); },
            .anchorPercent = anchor,
            .searchQuery = std::move(query),
        };
        DesktopEmbeddedReader* reader = screens_.embeddedReader
                                            ? screens_.embeddedReader(inputs, readerPage_)
                                            : new DesktopArticlePreview(article, theme_, readerPage_);
        reader_ = reader;
        readerKey_ = readerKey;
        // Index 0 keeps the reader left of an inspector that stayed in the row, as happens when
        // the same article is opened again. Stretch 1 gives it the width the fixed inspector
        // leaves.
        readerRow_->insertWidget(0, reader, 1);
    }
    // A kept reader received these values only when it was built, so they are passed on with every
    // input.
    reader_->setInspectorOpen(input.inspectorOpen);
    reader_->setSidebarCollapsed(input.sidebarCollapsed);

    // An empty key stands for no inspector, whether it is closed or has no slot. Going from
    // "desktop-inspector-7" to an empty key removes it; going to "desktop-inspector-8" replaces
    // it.
    const QString inspectorKey =
        input.inspectorOpen && screens_.inspector ? u"desktop-inspector-"_s + article.id : QString();
    if (inspectorKey != inspectorKey_) {
        discard(inspector_);
        inspectorKey_ = inspectorKey;
        if (!inspectorKey.isEmpty()) {
            QWidget* inspector = screens_.inspector(
                article, embedController_.get(), [this] { Q_EMIT closeInspectorRequested(); }, readerPage_);
            inspector_ = inspector;
            readerRow_->addWidget(inspector);
        }
    }
    // Set outside the key test, since the width can change while the article stays the same.
    if (inspector_)
        inspector_->setFixedWidth(input.inspectorWidth);
    stack_->setCurrentWidget(readerPage_);
}

void DesktopReaderColumn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), paperThemeData(theme_.current()).page);
}
