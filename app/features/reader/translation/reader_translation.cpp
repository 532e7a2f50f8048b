// The reader's translation mode: the byline entry's text, a tap on it (switch the view or
// run a translation), the stored choice of view, and the Chinese title fetched when missing.

#include "app/features/reader/translation/reader_translation.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_style.h"
#include "account/src/ui/vask_text.h"
#include "account/src/utils/user_facing_error.h"
#include "account/src/utils/utf8.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/reader/reader_host.h"
#include "app/features/reader/translation/translate_entry.h"
#include "app/features/reader/translation/translation_service.h"
#include "app/ui/app_toast.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace {

const QString kTranslateTag = u"Reader"_s;
const QString kTranslateEntryId = u"orlo-byline-translate-btn"_s;

// The toast's translate mark: "译" in white.
QIcon translateToastIcon()
{
    // 32 device pixels at a ratio of 2 make a 16 by 16 logical area, which is why the font size
    // and the text rectangle below are given in the smaller units.
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, u"译"_s);
    return QIcon(pixmap);
}

void showTranslationToast(AppToast& toast, QWidget* context, const QString& text, QIcon icon = {})
{
    toast.show(context, text, {.icon = std::move(icon)});
}

// A failure stays until it can be read, with the failure mark.
void showFailureToast(AppToast& toast, QWidget* context, const QString& text)
{
    toast.show(context, text, failureToastOptions({.duration = toastReadingTime(text), .icon = {}}));
}

// Asks before a new run rewrites the Chinese text under `count` highlights; closing is a no.
QCoro::Task<bool> confirmRetranslate(QWidget* context, int count)
{
    const QString message =
        u"重翻会重写整篇中文正文，已有 "_s + QString::number(count) +
        u" 条划在译文上的划线可能对不上位置（划线内容与想法都还在，笔记页和导出不受影响）"_s;
    const VaskStyle style = VaskStyle::of(context ? context->window() : nullptr);
    VaskBodyBuilder body = [message, style](VaskSheetScope&) -> QWidget* {
        return new VaskText(message, style.body(), style.onSurfaceVariant);
    };
    VaskSheetOptions options{.title = u"重新翻译这篇？"_s,
                             .showClose = false,
                             .actions = {VaskAction::closing(u"重翻"_s, VaskActionStyle::DangerFilled, true),
                                         VaskAction::closing(u"取消"_s, VaskActionStyle::Secondary, false)}};
    QCoro::Task<std::optional<bool>> asking =
        showVaskSheet<bool>(context, std::move(body), std::move(options));
    const std::optional<bool> answer = co_await std::move(asking);
    // A sheet closed without choosing an action has no value and counts as a refusal.
    co_return answer.value_or(false);
}

} // namespace

ReaderTranslation::ReaderTranslation(ReaderHost& host, std::function<void()> leaveSearch)
    : host_(host)
    , leaveSearch_(std::move(leaveSearch))
{}

// Uses the same wording function that a page build gets, applied at once to the state of the page
// now shown, so both give the same text for the same state.
std::optional<QString> ReaderTranslation::bylineTranslateEntry() const
{
    const auto entry = translateEntryNow();
    return entry ? entry(host_.preparedPage().translation) : std::nullopt;
}

std::function<std::optional<QString>(const ArticleTranslationState&)>
ReaderTranslation::translateEntryNow() const
{
    if (!host_.services().translation)
        return {};
    // The run's numbers are copied into the closure and `this` is not captured, so it can be
    // called from another thread. It keeps the progress of the moment it was made; later updates
    // reach the page through updateTranslateEntryText.
    return [run = TranslateRunState{translating_, translateDone_, translateTotal_}](
               const ArticleTranslationState& state) {
        return translateEntryText(state, run);
    };
}

void ReaderTranslation::updateTranslateEntryText(const QString& text)
{
    // Both strings go through readerScriptString to become script literals. The script does
    // nothing when the page has no such entry, so it may run on a page built without one.
    host_.runPageScript(u"var el=document.getElementById("_s + readerScriptString(kTranslateEntryId) +
                        u");if(el)el.textContent="_s + readerScriptString(text) + u";"_s);
}

// Goes from the cheapest answer to the dearest: switch back to the source, switch to an existing
// translation, and only then load the AI settings, ask about highlights and start a run. Each wait
// gives the screen time to close or change, hence the repeated checks after them.
QCoro::Task<> ReaderTranslation::handleTranslateTap()
{
    const ReaderScreenServices& services = host_.services();
    if (translating_ || !services.translation)
        co_return;
    leaveSearch_();
    const PreparedArticlePage& prepared = host_.preparedPage();
    // Copied, since the folder is still needed after the waits below, when the prepared page may
    // be another one.
    const QString folder = prepared.articleFolder;
    if (!host_.currentArticle().contentPath || folder.isEmpty())
        co_return;
    // Tested before translationExists: while the Chinese text is shown a translation normally
    // exists as well, and the tap must then lead back to the source.
    if (prepared.translation.showingTranslation) {
        QCoro::Task<> switching = switchTranslateMode(folder, false);
        co_await std::move(switching);
        co_return;
    }
    if (prepared.translation.translationExists) {
        QCoro::Task<> switching = switchTranslateMode(folder, true);
        co_await std::move(switching);
        co_return;
    }

    // A copy, so that the run started at the end has its own set of services however long the
    // settings and the question take.
    const ReaderTranslationServices translation = *services.translation;
    QWidget* context = &host_.hostWidget();
    AiConfig config;
    try {
        QCoro::Task<AiConfig> loading = translation.loadAiConfig();
        config = co_await boundTo(this, std::move(loading));
    } catch (const std::exception&) {
        logCaught(kTranslateTag, u"translate settings unreadable"_s);
        if (!host_.closing())
            services.toast->show(context, u"读取 AI 设置失败，请重试"_s);
        co_return;
    }
    if (host_.closing())
        co_return;
    // A key of white space alone counts as missing. The tap ends once the settings have been
    // opened; translating takes another tap, which loads the settings afresh.
    if (config.apiKey.trimmed().isEmpty()) {
        showTranslationToast(*services.toast, context, u"翻译用你自己的 AI Key · 先去配置"_s,
                             translateToastIcon());
        QCoro::Task<> settings = translation.openAiSettings(context);
        co_await boundTo(this, std::move(settings));
        co_return;
    }

    const QString articleId = host_.currentArticle().id;
    QCoro::Task<QList<Highlight>> reading = services.annotationStore->highlightsOf(articleId);
    const QList<Highlight> stored = co_await boundTo(this, std::move(reading));
    // Only highlights anchored in the Chinese text can lose their place, because a run writes that
    // text anew and leaves the source as it is. With none of them the run starts without a
    // question.
    const auto onChinese = std::count_if(stored.cbegin(), stored.cend(), [](const Highlight& highlight) {
        return highlight.anchorLang == HighlightAnchorLang::Zh;
    });
    if (onChinese > 0 && !host_.closing()) {
        QCoro::Task<bool> asking = confirmRetranslate(context, int(onChinese));
        const bool confirmed = co_await boundTo(this, std::move(asking));
        if (!confirmed || host_.closing())
            co_return;
    }
    // Checked again because `translating_` is set only in runTranslation: a second tap during the
    // waits above passes the first check too, and would otherwise start a run beside the first.
    if (host_.closing() || translating_)
        co_return;
    QCoro::Task<> running = runTranslation(folder, translation, config);
    co_await std::move(running);
}

// Runs one translation and brings the page in line with its outcome. The parameters are taken by
// value because the coroutine goes on after its first suspension and needs its own copies. While
// it waits, progress reaches the entry's text only; the page is built again just on success.
QCoro::Task<> ReaderTranslation::runTranslation(QString articleFolder, ReaderTranslationServices translation,
                                                AiConfig config)
{
    const ReaderScreenServices& services = host_.services();
    QWidget* context = &host_.hostWidget();
    // Set before the first wait, so that a tap arriving during the run is ignored. The counts
    // restart at zero, or the entry could show the numbers of an earlier run.
    translating_ = true;
    translateDone_ = 0;
    translateTotal_ = 0;
    // A copy, so the log lines and the title sent belong to the article the run began with, even
    // if the host's current article changes.
    const Article article = host_.currentArticle();
    UnifiedLog::behavior(u"translate_start"_s,
                         {.input = nlohmann::ordered_json{{"articleId", utf8(article.id)}}});
    // The service keeps the progress callback for as long as its run lasts, which can be longer
    // than this object lives. The guarded pointer turns null then and the callback does nothing.
    QPointer<ReaderTranslation> self(this);
    TranslationProgress onProgress = [self](int done, int total) {
        if (!self || self->host_.closing())
            return;
        // Kept in the members as well as written to the page, so that a page built in the middle
        // of the run words its entry with the latest numbers.
        self->translateDone_ = done;
        self->translateTotal_ = total;
        self->updateTranslateEntryText(u"翻译中 "_s + QString::number(done) + u"/"_s +
                                       QString::number(total));
    };
    const QString sourcePath = QDir(articleFolder).filePath(u"content.md"_s);
    try {
        QCoro::Task<TranslationOutcome> running = translation.service->translateArticle(
            articleFolder, article.title, config, sourcePath, std::move(onProgress));
        const TranslationOutcome outcome = co_await boundTo(this, std::move(running));
        if (host_.closing())
            co_return;
        // Only success changes the view. An incomplete run has stored what it got, so the next tap
        // sends just the missing blocks; an article with nothing to translate leaves the page as
        // it was.
        switch (outcome.kind) {
        case TranslationOutcomeKind::incomplete:
            UnifiedLog::warn(kTranslateTag, u"translate incomplete article="_s + article.id + u" failed="_s +
                                                QString::number(outcome.missing) + u"/"_s +
                                                QString::number(outcome.total));
            showFailureToast(*services.toast, context,
                             QString::number(outcome.missing) + u" 段没翻成："_s + outcome.cause +
                                 u"\n已存进度，再点一次只补缺失"_s);
            break;
        case TranslationOutcomeKind::nothingToDo:
            services.toast->show(context, u"这篇没有可翻译的正文"_s);
            break;
        case TranslationOutcomeKind::success: {
            UnifiedLog::behavior(u"translate_done"_s,
                                 {.input = nlohmann::ordered_json{{"articleId", utf8(article.id)},
                                                                  {"blocks", outcome.total}}});
            services.toast->show(context, u"翻译完成"_s);
            // Cleared before the switch builds the page again: translateEntryText tests a going
            // run first, so the new page would otherwise still read "翻译中 d/t" instead of offering
            // the way back to the source.
            translating_ = false;
            host_.shownTranslation().translationExists = true;
            QCoro::Task<> switching = switchTranslateMode(articleFolder, true);
            co_await boundTo(this, std::move(switching));
            break;
        }
        }
    } catch (const OwnerGone&) {
        // The object this coroutine belongs to is gone, so neither the handler below nor the lines
        // after the try block may run: they use `host_` and other members.
        throw;
    } catch (const std::exception& error) {
        logCaught(kTranslateTag, u"translate failed article="_s + article.id);
        // Only a UserFacingError carries a message meant for the user; for other exceptions the
        // toast says no more than that the translation stopped, and the details go to the log.
        const auto* userFacing = dynamic_cast<const UserFacingError*>(&error);
        if (!host_.closing())
            showFailureToast(*services.toast, context,
                             u"翻译中断"_s + (userFacing ? u"："_s + userFacing->message() : QString()) +
                                 u"\n已存进度，再点一次继续"_s);
    }
    if (host_.closing())
        co_return;
    // Also reached after a failure or an incomplete run, where it opens the entry to the next tap.
    // The fallback text serves a page whose meta names no language that gets an entry.
    translating_ = false;
    updateTranslateEntryText(bylineTranslateEntry().value_or(u"翻译全文"_s));
}

// Stores the choice first, then updates the state in memory, then restarts the page. An article
// without a stored meta starts from a default one, so the choice can be saved in that case too. A
// closing screen still gets its choice stored but no new page.
QCoro::Task<> ReaderTranslation::switchTranslateMode(QString articleFolder, bool zh)
{
    QCoro::Task<std::optional<TranslationMeta>> loading = TranslationStore::load(articleFolder);
    const std::optional<TranslationMeta> loaded = co_await boundTo(this, std::move(loading));
    const TranslationMeta meta = loaded.value_or(TranslationMeta());
    QCoro::Task<> saving = TranslationStore::savePreferredMode(articleFolder, meta, zh);
    co_await boundTo(this, std::move(saving));
    const QString mode = zh ? TranslationMeta::kModeZh : TranslationMeta::kModeOriginal;
    host_.shownTranslation().meta = meta.copyWith({.preferredMode = mode});
    UnifiedLog::behavior(u"translate_mode"_s,
                         {.input = nlohmann::ordered_json{{"articleId", utf8(host_.currentArticle().id)},
                                                          {"mode", utf8(mode)}}});
    if (host_.closing())
        co_return;
    QCoro::Task<> restarting = host_.restartPage();
    co_await std::move(restarting);
}

// Asks for the title alone, in the background of a page already shown. The service saves a title
// it gets when the article has a meta; this method puts it into the shown state and onto the page
// without building the page again.
QCoro::Task<> ReaderTranslation::probeTranslateMissingTitle(QString articleFolder)
{
    if (!host_.services().translation)
        co_return;
    const ArticleTranslationState& shown = host_.preparedPage().translation;
    // A page without a meta goes on to ask, as does one whose title is empty.
    if (shown.meta && !shown.meta->translatedTitle.isEmpty())
        co_return;
    const ReaderTranslationServices translation = *host_.services().translation;
    const QString articleTitle = host_.currentArticle().title;
    // Nothing here is told or logged: the page keeps the source title.
    try {
        QCoro::Task<AiConfig> loading = translation.loadAiConfig();
        const AiConfig config = co_await boundTo(this, std::move(loading));
        if (config.apiKey.trimmed().isEmpty())
            co_return;
        QCoro::Task<QString> titling =
            translation.service->translateTitleOnly(articleFolder, articleTitle, config);
        const QString title = co_await boundTo(this, std::move(titling));
        // The request may take long enough for the user to switch to the source text or open
        // another article. The Chinese title is then dropped here, or it would appear over a page
        // it does not belong to.
        if (title.isEmpty() || host_.closing() || !host_.preparedPage().translation.showingTranslation ||
            host_.preparedPage().articleFolder != articleFolder)
            co_return;
        ArticleTranslationState& state = host_.shownTranslation();
        // Without a meta there is nowhere to keep the title, and it is only written onto the page.
        if (state.meta)
            state.meta = state.meta->copyWith({.translatedTitle = title});
        showTranslatedTitle(title);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kTranslateTag, u"title not translated: "_s, {.level = LogLevel::Warn});
    }
}

void ReaderTranslation::showTranslatedTitle(const QString& title)
{
    const QString literal = readerScriptString(title);
    // The heading may be missing from the page, in which case only the document's title changes.
    host_.runPageScript(u"var el=document.querySelector(\".byline-title\");if(el)el.textContent="_s +
                        literal + u";document.title="_s + literal + u";"_s);
}
