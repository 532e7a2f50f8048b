/*
 * Connects the reader screen to its two AI sheets, one for a passage and one for the whole
 * article. fillReaderAiSlots() installs three slots that start detached coroutines; each gathers
 * what its sheet needs from the reader, checks the services through aiDepsOf() and then waits on
 * the sheet. Results return through callbacks that hold the reader by QPointer, because they may
 * run after it has gone. For a passage, the callbacks of one conversation also share the id of the
 * highlight it is stored on.
 */
#include "app/features/reader/ai/reader_ai.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/reader/ai/article_outline_sheet.h"
#include "app/features/reader/ai/reader_ai_sheet.h"
#include "app/features/reader/ai/reader_assistant.h"
#include "app/features/reader/notes/reader_article_notes.h"
#include "app/features/reader/notes/reader_notes_controller.h"
#include "app/features/reader/options/reader_appearance.h"
#include "app/features/reader/options/reader_options.h"
#include "app/features/reader/reader_screen.h"
#include "app/features/reader/selection/reader_selection_controller.h"

#include <QPointer>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kReaderAiTag = u"Reader"_s;

// Either one is enough: a light reading skin in a dark app still gives dark sheets.
bool sheetsAreDark(const ReaderScreen& reader)
{
    return reader.effectiveOptions().skin().isDark() || reader.appearance().appIsDark();
}

std::optional<ReaderAiDeps> aiDepsOf(const ReaderAiServices& services)
{
    // Asked for at each opening, so a sheet refused while the settings are null can open on a
    // later try.
    SettingsController* settings = services.settings ? services.settings() : nullptr;
    // All or nothing: one missing service means no sheet. The callers dereference `services.toast`
    // without a test of their own and rely on this check.
    if (!settings || !services.ai || !services.annotationStore || !services.clock || !services.toast) {
        UnifiedLog::warn(kReaderAiTag, u"the AI sheets have no settings yet"_s);
        return std::nullopt;
    }
    // Copied to a local so that the closure holds the pointer itself; `services` is a reference
    // that may no longer be valid when an id is asked for.
    AnnotationStore* annotationStore = services.annotationStore;
    return ReaderAiDeps{
        .ai = services.ai, .settings = settings, .clock = services.clock, .newThreadId = [annotationStore] {
            return annotationStore->newAiThreadId();
        }};
}

// One conversation lands on one highlight: once the first state found or made it, the later ones
// go straight to it.
QCoro::Task<> persistOnPassage(QPointer<ReaderScreen> reader, std::optional<SelectionData> selection,
                               std::shared_ptr<std::optional<QString>> highlightId, AiThread thread)
{
    // Thrown rather than returned, so that whoever awaits the task does not take the thread for
    // stored.
    if (!reader)
        throw std::runtime_error("the reader has closed");
    QCoro::Task<QString> persisting =
        reader->tools().assistant->persistAiThread(std::move(selection), *highlightId, std::move(thread));
    // The shared id is written only after the store succeeds. Starting from no id, a first success
    // that returns "h1" makes the next call pass "h1"; a throw leaves the id as it was, and the
    // next call goes by the selection again.
    const QString id = co_await std::move(persisting);
    *highlightId = id;
}

QCoro::Task<bool> saveOutlineOn(QPointer<ReaderScreen> reader, QString text)
{
    // A closed reader counts as "not stored" here, an answer the outline conversation handles like
    // any other failed save.
    if (!reader)
        co_return false;
    QCoro::Task<bool> saving = reader->tools().notes->articleNotes().saveOutlineAsNote(std::move(text));
    const bool saved = co_await std::move(saving);
    co_return saved;
}

QCoro::Task<> showAiSheet(ReaderScreen& reader, ReaderAiRequest request, ReaderAiServices services)
{
    const std::optional<ReaderAiDeps> deps = aiDepsOf(services);
    if (!deps)
        co_return;
    // Everything needed from `reader` is read in this call, before the coroutine suspends on the
    // sheet, and it is not used afterwards.
    QCoro::Task<> showing =
        ReaderAiSheet::show(&reader, sheetsAreDark(reader), std::move(request), *deps, *services.toast);
    co_await std::move(showing);
}

} // namespace

void fillReaderAiSlots(ReaderScreenSheets& sheets, ReaderAiServices services)
{
    // Each slot keeps its own copy of the services and returns without waiting for the sheet to
    // close.
    sheets.aiExplainFromSelection = [services](ReaderScreen& reader) {
        startDetached(startAiExplainFromSelection(reader, services), kReaderAiTag);
    };
    sheets.continueAiOnHighlight = [services](ReaderScreen& reader, const QString& highlightId) {
        startDetached(continueAiOnHighlight(reader, highlightId, services), kReaderAiTag);
    };
    sheets.openArticleOutline = [services](ReaderScreen& reader) {
        startDetached(openArticleOutlineSheet(reader, services), kReaderAiTag);
    };
}

QCoro::Task<> startAiExplainFromSelection(ReaderScreen& reader, ReaderAiServices services)
{
    if (!reader.tools().selection->selection())
        co_return;
    // Copied, and the anchor looked up, before dismissSelection() ends the selection; the callback
    // below needs it for as long as the sheet can report threads.
    const SelectionData selection = *reader.tools().selection->selection();
    const std::optional<Highlight> anchor = reader.highlights().anchorFor(selection);
    reader.dismissSelection();
    // Shared because copies of the callback must see one id. It starts with the anchor's id when
    // the passage already has a highlight, and otherwise stays empty until the first thread is
    // stored.
    auto highlightId =
        std::make_shared<std::optional<QString>>(anchor ? std::optional(anchor->id) : std::nullopt);
    const QPointer<ReaderScreen> self(&reader);
    ReaderAiRequest request{.selectedText = selection.text,
                            .title = reader.config().article.title,
                            .prefix = selection.prefix,
                            .suffix = selection.suffix,
                            .thread = anchor ? anchor->latestThread() : std::nullopt,
                            .onThreadChanged = [self, selection, highlightId](AiThread thread) {
                                return persistOnPassage(self, selection, highlightId, std::move(thread));
                            }};
    QCoro::Task<> showing = showAiSheet(reader, std::move(request), std::move(services));
    co_await std::move(showing);
}

// The id is taken by value: the slot receives it by reference, and the coroutine's own copy stays
// valid across suspensions.
QCoro::Task<> continueAiOnHighlight(ReaderScreen& reader, QString highlightId, ReaderAiServices services)
{
    const std::optional<Highlight> highlight = reader.highlights().byId(highlightId);
    // An id that matches no highlight opens nothing.
    if (!highlight)
        co_return;
    auto target = std::make_shared<std::optional<QString>>(highlight->id);
    const QPointer<ReaderScreen> self(&reader);
    ReaderAiRequest request{.selectedText = highlight->quote,
                            .title = reader.config().article.title,
                            .prefix = highlight->prefix,
                            .suffix = highlight->suffix,
                            .thread = highlight->latestThread(),
                            .onThreadChanged = [self, target](AiThread thread) {
                                // No selection is passed, since the target holds the highlight's
                                // id from the start.
                                return persistOnPassage(self, std::nullopt, target, std::move(thread));
                            }};
    QCoro::Task<> showing = showAiSheet(reader, std::move(request), std::move(services));
    co_await std::move(showing);
}

QCoro::Task<> openArticleOutlineSheet(ReaderScreen& reader, ReaderAiServices services)
{
    reader.dismissSelection();
    QCoro::Task<QString> reading = reader.tools().assistant->outlineMarkdownBody();
    // The reader may close while the body is being read. The wait is bound to it because the lines
    // below go on using the reference.
    const QString body = co_await boundTo(&reader, std::move(reading));
    const std::optional<ReaderAiDeps> deps = aiDepsOf(services);
    if (!deps)
        co_return;
    // Taken after the wait, so the title and author are those the reader has when the sheet opens.
    const Article article = reader.currentArticle();
    const QPointer<ReaderScreen> self(&reader);
    // The assistant both supplies the cached outline and receives each finished one, so opening
    // the sheet again in the same reader shows the last outline without a new request, unless it
    // was blank.
    ArticleOutlineRequest request{.title = article.title,
                                  .author = article.author,
                                  .markdown = body,
                                  .cachedOutline = reader.tools().assistant->cachedOutline(),
                                  .onOutlineGenerated =
                                      [self](QString text) {
                                          // With the reader gone there is no assistant to keep the
                                          // outline, so the text is dropped.
                                          if (self)
                                              self->tools().assistant->setCachedOutline(std::move(text));
                                      },
                                  .onSaveAsNote =
                                      [self](QString text) {
                                          return saveOutlineOn(self, std::move(text));
                                      }};
    QCoro::Task<> showing = ArticleOutlineSheet::show(&reader, sheetsAreDark(reader),
                                                      readerAccentColor(reader.effectiveOptions()),
                                                      std::move(request), *deps, *services.toast);
    co_await std::move(showing);
}
