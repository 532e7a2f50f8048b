/*
 * Lays the reader over a whole window as a child widget that follows the window's size and is
 * deleted once closed. openArticleReader is the awaited way in: it sees to a body where it can,
 * pushes the route and stays suspended until the route is popped. Back button, Escape, edge swipe
 * and destruction all end in announcePopped, where popped_ lets the signal out once.
 */
#include "app/features/reader/reader_navigation.h"

#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "app/features/library/article_repository.h"
#include "app/features/reader/http_url.h"
#include "app/features/reader/reader_screen.h"
#include "app/ui/touch_scrolling.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QShortcut>
#include <QVBoxLayout>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"Reader"_s;

// Used when the services bring no capture opener; its false makes openArticleReader end without
// showing a reader.
QCoro::Task<bool> notCaptured(QWidget*, Article article)
{
    UnifiedLog::info(kTag, u"capture of the source page is not available yet; not captured: "_s + article.id);
    co_return false;
}

} // namespace

ReaderRoute::ReaderRoute(QWidget* window, ReaderScreenConfig config, ReaderScreenServices services)
    : QWidget(window)
    , screen_(new ReaderScreen(std::move(config), std::move(services), this))
{
    setObjectName(u"readerRoute"_s);
    // The close() in pop() therefore also destroys the route, so outside holders need a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen_);

    connect(screen_, &ReaderScreen::popRequested, this, &ReaderRoute::pop);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape works while the focus is on the route or a widget inside it, and does not fire for
    // widgets behind it.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &ReaderRoute::systemBack);

    new EdgeSwipeBack(this, [this] { systemBack(); });
    // No layout of the window manages the route, so it has to watch the window's resizes itself to
    // keep covering it.
    window->installEventFilter(this);
    setGeometry(window->rect());
    raise();
    show();
    screen_->setFocus(Qt::OtherFocusReason);
}

bool ReaderRoute::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ReaderRoute::systemBack()
{
    if (screen_->maybePop())
        pop();
}

ReaderRoute::~ReaderRoute()
{
    // Covers a route destroyed with its window, without pop(). After a pop() the flag is already
    // set and nothing is emitted again.
    announcePopped();
}

void ReaderRoute::announcePopped()
{
    if (popped_)
        return;
    popped_ = true;
    Q_EMIT popped();
}

void ReaderRoute::pop()
{
    if (popped_)
        return;
    hide();
    // Announced before close(), while the route is certainly still alive for whoever listens.
    announcePopped();
    close();
}

ReaderRoute* pushArticleReader(QWidget* context, const Article& article, ArticleReaderRequest request,
                               ReaderScreenServices services)
{
    QWidget* window = context->window();
    ReaderScreenConfig config;
    config.article = article;
    config.initialSearchQuery = request.initialSearchQuery;
    config.anchorPercent = request.initialScrollPercent;
    return new ReaderRoute(window, std::move(config), std::move(services));
}

QCoro::Task<> openArticleReader(QWidget* context, Article article, ArticleReaderRequest request,
                                ReaderNavigationServices services)
{
    if (!services.repository)
        throw std::invalid_argument("opening a reader needs the repository");
    ArticleRepository& repository = *services.repository;
    Article shown = std::move(article);

    if (!shown.contentPath && tryParseHttpUrl(shown.url)) {
        OriginalCaptureOpener capture = services.captureOriginal ? services.captureOriginal : notCaptured;
        QCoro::Task<bool> capturing = capture(context, shown);
        const bool captured = co_await boundTo(context, std::move(capturing));
        if (!captured)
            co_return;
        QCoro::Task<std::optional<Article>> reading = repository.byId(shown.id);
        const std::optional<Article> again = co_await boundTo(context, std::move(reading));
        // A positive answer from the capture is not enough: the article must still exist and now
        // have a content path. The copy in `shown` predates the capture, so it is replaced by the
        // one just read.
        if (!again || !again->contentPath)
            co_return;
        shown = *again;
    }

    QPointer<ReaderRoute> route =
        pushArticleReader(context, shown, std::move(request), std::move(services.screen));
    if (!route)
        co_return;
    // Since the destructor emits popped too, this wait also ends when the window goes away under
    // the reader.
    co_await qCoro(route.data(), &ReaderRoute::popped);
}
