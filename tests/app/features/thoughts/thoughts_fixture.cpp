/*
 * Fills a test library with articles, highlights and notes, and runs a thoughts screen on top of
 * it in a real window. Ages are given in minutes and subtracted from the fixture's clock, so the
 * data's times follow that clock and not the machine's. The screen gets pointers to the fixture's
 * own services, while toasts and reader openings are only recorded in lists for the tests to
 * inspect. Loading is asynchronous, so both opening and teardown wait for it to end.
 */
#include "tests/app/features/thoughts/thoughts_fixture.h"

#include "tests/support/wait_for.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Records an opening and completes at once, as a reader closed straight away would.
QCoro::Task<> recordOpening(QList<ReaderOpening>* openings, Article article, std::optional<double> anchor)
{
    openings->append({article.id, anchor});
    co_return;
}

} // namespace

ThoughtsTest::ThoughtsTest()
{
    window_.resize(900, 760);
    new QVBoxLayout(&window_);
    // Without margins the screen gets the full 900 by 760 of the window.
    window_.layout()->setContentsMargins(0, 0, 0, 0);
    window_.show();
}

ThoughtsTest::~ThoughtsTest()
{
    // A reload still reading the library ends before the library goes.
    if (screen_)
        waitFor([this] { return !screen_->loading(); });
    // The window is the screen's parent. Deleting the screen here takes it out of the window's
    // children, so the window does not delete it a second time.
    screen_.reset();
    waitForPostedEvents();
}

void ThoughtsTest::addArticle(const QString& id, const QString& title, int minutesAgo)
{
    // The widening to qint64 comes before the multiplication; in a 32-bit int, 60'000 times the
    // minutes would overflow from 35,792 minutes on, about 25 days.
    ArticleRow row = liveRow(id, clock_.now().toMSecsSinceEpoch() - qint64(minutesAgo) * 60'000);
    row.title = title;
    insert(row);
}

Highlight ThoughtsTest::addHighlight(const QString& id, const QString& articleId, const QString& quote,
                                     int minutesAgo, const QStringList& thoughts, double percentage,
                                     HighlightColor color)
{
    const QDateTime at = clock_.now().addSecs(-60LL * minutesAgo);
    Highlight highlight{.id = id,
                        .articleId = articleId,
                        .quote = quote,
                        .color = color,
                        .percentage = percentage,
                        .createdAt = at};
    // Each thought is dated one second after the one before, starting a second after the
    // highlight, so their order by time is definite. The ids follow the highlight's: "hl-0" gets
    // "hl-0-note-0".
    for (int i = 0; i < thoughts.size(); ++i)
        highlight.notes.append({.id = id + u"-note-"_s + QString::number(i),
                                .content = thoughts.at(i),
                                .createdAt = at.addSecs(i + 1)});
    return await(annotationStore_.addHighlight(articleId, highlight));
}

ArticleNote ThoughtsTest::addNote(const QString& id, const QString& articleId, const QString& content,
                                  int minutesAgo)
{
    return await(
        annotationStore_.addArticleNote(articleId, content, id, clock_.now().addSecs(-60LL * minutesAgo)));
}

// Asks the store and not the screen, so a test sees what was really saved. The result is empty if
// the highlight is gone or belongs to another article.
std::optional<Highlight> ThoughtsTest::storedHighlight(const QString& articleId, const QString& id)
{
    for (const Highlight& highlight : await(annotationStore_.highlightsOf(articleId))) {
        if (highlight.id == id)
            return highlight;
    }
    return std::nullopt;
}

// Returns once the first load has ended. A second call destroys the earlier screen, so a reference
// kept from the first must not be used afterwards.
ThoughtsScreen& ThoughtsTest::openScreen()
{
    ThoughtsScreenServices services{
        .repository = &repository_,
        .annotationStore = &annotationStore_,
        .annotations = &annotations_,
        .database = database_.get(),
        .theme = &theme_,
        .clock = &clock_,
        .toast = [this](QWidget*, const QString& text) { toasts_.append(text); },
        .badge = nullptr,
        .openReader =
            [this](QWidget*, Article article, std::optional<double> anchor) {
                return recordOpening(&openings_, std::move(article), anchor);
            },
        .onBack = {},
    };
    screen_ = std::make_unique<ThoughtsScreen>(std::move(services), &window_);
    window_.layout()->addWidget(screen_.get());
    waitFor([this] { return !screen_->loading(); });
    return *screen_;
}

bool ThoughtsTest::waitForItems(int count)
{
    // The count alone could already match while a reload is still running, so loading must have
    // ended too. openScreen has to come first, as screen_ is dereferenced here.
    return waitFor([this, count] { return screen_->items().size() == count && !screen_->loading(); });
}
