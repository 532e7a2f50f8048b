// The reader screen's translation mode: the byline entry's text, a tap on it (switch the view or
// run a translation), the stored choice of view, and the Chinese title fetched when missing.

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_style.h"
#include "account/src/ui/vask_text.h"
#include "account/src/utils/utf8.h"
#include "app/features/library/article_repository.h"
#include "app/features/reader/reader_progress_tracker.h"
#include "app/features/reader/reader_screen.h"
#include "app/features/reader/translation/translate_entry.h"
#include "app/features/reader/translation/translation_service.h"
#include "app/ui/app_toast.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace {

const QString kTranslateTag = u"Reader"_s;
// The id of the page element whose text updateTranslateEntryText rewrites; the two must agree.
const QString kTranslateEntryId = u"orlo-byline-translate-btn"_s;

// The toast's translate mark: "译" in white.
QIcon translateToastIcon()
{
    // 32 device pixels at a ratio of 2 make 16 logical ones, which is why the text is drawn into a
    // 16 by 16 rectangle and stays sharp on dense displays.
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

// Asks before a new run rewrites the Chinese text under `count` highlights; closing is a no.
QCoro::Task<bool> confirmRetranslate(QWidget* context, int count)
{
    const QString message =
        u"重翻会重写整篇中文正文，已有 "_s + QString::number(count) +
        u" 条划在译文上的划线可能对不上位置（划线内容与想法都还在，笔记页和导出不受影响）"_s;
    const VaskStyle style = VaskStyle::of(context ? context->window() : nullptr);
    // The message and the style are captured by copy, so the builder does not depend on this
    // function's locals.
    VaskBodyBuilder body = [message, style](VaskSheetScope&) -> QWidget* {
        return new VaskText(message, style.body(), style.onSurfaceVariant);
    };
    // Each action closes the sheet with the bool it carries: true for the new run, false for
    // cancel. A sheet closed without either gives no value, which ends up as false below.
    VaskSheetOptions options{.title = u"重新翻译这篇？"_s,
                             .showClose = false,
                             .actions = {VaskAction::closing(u"重翻"_s, VaskActionStyle::DangerFilled, true),
                                         VaskAction::closing(u"取消"_s, VaskActionStyle::Secondary, false)}};
    QCoro::Task<std::optional<bool>> asking =
        showVaskSheet<bool>(context, std::move(body), std::move(options));
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
}

} // namespace

std::optional<QString> ReaderScreen::bylineTranslateEntry() const
{
    return translateEntryFor(prepared_.translation);
}

// Without a translation service there is no entry at all. Otherwise the text follows from the
// article's stored state and the run fields that runTranslation and its progress callback keep
// current.
std::optional<QString> ReaderScreen::translateEntryFor(const ArticleTranslationState& state) const
{
    if (!services_.translation)
        return std::nullopt;
    const TranslateRunState run{translating_, translateDone_, translateTotal_};
    return translateEntryText(state, run);
}

void ReaderScreen::onTranslateTap()
{
    startDetached(handleTranslateTap(), kTranslateTag);
}

// Changes the entry in place, without reloading the page. The text goes in as a script literal,
// and a page that lacks the element is left alone.
void ReaderScreen::updateTranslateEntryText(const QString& text)
{
    if (!bridge_)
        return;
    runPageScript(u"var el=document.getElementById("_s + readerScriptString(kTranslateEntryId) +
                  u");if(el)el.textContent="_s + readerScriptString(text) + u";"_s);
}

// Decides what a tap means, in this order: a shown translation switches to the original, an
// existing one is shown, and only without either does a new run start. That run first needs a key
// and, where highlights sit on the Chinese text, a yes from the reader.
QCoro::Task<> ReaderScreen::handleTranslateTap()
{
    // Taps during a run are ignored, so two runs never write the same article's translation from
    // this screen.
    if (translating_ || !services_.translation)
        co_return;
    // Search belongs to the page as it stands, and switching the view loads that page anew.
    exitSearchMode();
    const QString folder = prepared_.articleFolder;
    if (!currentArticle().contentPath || folder.isEmpty())
        co_return;
    if (prepared_.translation.showingTranslation) {
        QCoro::Task<> switching = switchTranslateMode(folder, false);
        co_await std::move(switching);
        co_return;
    }
    if (prepared_.translation.translationExists) {
        QCoro::Task<> switching = switchTranslateMode(folder, true);
        co_await std::move(switching);
        co_return;
    }

    // Copied, so that the services used after each wait are those the tap began with.
    const ReaderTranslationServices translation = *services_.translation;
    AiConfig config;
    try {
        QCoro::Task<AiConfig> loading = translation.loadAiConfig();
        config = co_await boundTo(this, std::move(loading));
    } catch (const std::exception&) {
        logCaught(kTranslateTag, u"translate settings unreadable"_s);
        if (!disposing_)
            services_.toast->show(this, u"读取 AI 设置失败，请重试"_s);
        co_return;
    }
    if (disposing_)
        co_return;
    // A key made only of spaces counts as missing. The settings are opened and the tap ends there;
    // after entering a key the reader taps again.
    if (config.apiKey.trimmed().isEmpty()) {
        showTranslationToast(*services_.toast, this, u"翻译用你自己的 AI Key · 先去配置"_s,
                             translateToastIcon());
        QCoro::Task<> settings = translation.openAiSettings(this);
        co_await boundTo(this, std::move(settings));
        co_return;
    }

    // Counts from the stored highlights rather than the ones on screen. With five stored and two
    // anchored in the Chinese text, the question names 2; with none anchored there, no question is
    // asked.
    const QString articleId = currentArticle().id;
    QCoro::Task<QList<Highlight>> reading = services_.repository->highlightsOf(articleId);
    const QList<Highlight> stored = co_await boundTo(this, std::move(reading));
    const auto onChinese = std::count_if(stored.cbegin(), stored.cend(), [](const Highlight& highlight) {
        return highlight.anchorLang == HighlightAnchorLang::Zh;
    });
    if (onChinese > 0 && !disposing_) {
        QCoro::Task<bool> asking = confirmRetranslate(this, int(onChinese));
        const bool confirmed = co_await boundTo(this, std::move(asking));
        if (!confirmed || disposing_)
            co_return;
    }
    // Another tap may have got through while this one was waiting for settings, highlights or the
    // answer, since translating_ is set only in runTranslation.
    if (disposing_ || translating_)
        co_return;
    QCoro::Task<> running = runTranslation(folder, translation, config);
    co_await std::move(running);
}

// The parameters are taken by value because a coroutine keeps them in its frame across waits,
// where references could dangle.
QCoro::Task<> ReaderScreen::runTranslation(QString articleFolder, ReaderTranslationServices translation,
                                           AiConfig config)
{
    // Set before the first wait, so that no second tap can slip in after the caller's check.
    translating_ = true;
    translateDone_ = 0;
    translateTotal_ = 0;
    const Article article = currentArticle();
    UnifiedLog::behavior(u"translate_start"_s,
                         {.input = nlohmann::ordered_json{{"articleId", utf8(article.id)}}});
    // The service holds the progress callback, so it reaches the screen through a guarded pointer
    // and does nothing once the screen has gone.
    QPointer<ReaderScreen> self(this);
    TranslationProgress onProgress = [self](int done, int total) {
        if (!live(self))
            return;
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
        if (disposing_)
            co_return;
        switch (outcome.kind) {
        // With 2 of 40 blocks missing, the log says failed=2/40 and the toast names 2.
        // translationExists is left as it was, so the next tap can run again for the rest.
        case TranslationOutcomeKind::incomplete:
            UnifiedLog::warn(kTranslateTag, u"translate incomplete article="_s + article.id + u" failed="_s +
                                                QString::number(outcome.missing) + u"/"_s +
                                                QString::number(outcome.total));
            showTranslationToast(*services_.toast, this,
                                 QString::number(outcome.missing) +
                                     u" 段没翻成 · 已存进度，再点一次只补缺失"_s);
            break;
        case TranslationOutcomeKind::nothingToDo:
            services_.toast->show(this, u"这篇没有可翻译的正文"_s);
            break;
        case TranslationOutcomeKind::success: {
            UnifiedLog::behavior(u"translate_done"_s,
                                 {.input = nlohmann::ordered_json{{"articleId", utf8(article.id)},
                                                                  {"blocks", outcome.total}}});
            services_.toast->show(this, u"翻译完成"_s);
            // Cleared before the switch, which reloads the page: an entry text worked out during
            // that reload must not report a run still going.
            translating_ = false;
            prepared_.translation.translationExists = true;
            QCoro::Task<> switching = switchTranslateMode(articleFolder, true);
            co_await boundTo(this, std::move(switching));
            break;
        }
        }
    } catch (const OwnerGone&) {
        // Stands ahead of the general handler, which reads members of a screen that no longer
        // exists here.
        throw;
    } catch (const std::exception&) {
        logCaught(kTranslateTag, u"translate failed article="_s + article.id);
        if (!disposing_)
            showTranslationToast(*services_.toast, this, u"翻译中断 · 已存进度，再点一次继续"_s);
    }
    if (disposing_)
        co_return;
    // Reached after every outcome and after a failure, so the entry never stays at its last
    // progress count and a new tap is accepted.
    translating_ = false;
    updateTranslateEntryText(bylineTranslateEntry().value_or(u"翻译全文"_s));
}

// Stores the chosen view first and then loads the page again through prepareReader.
QCoro::Task<> ReaderScreen::switchTranslateMode(QString articleFolder, bool zh)
{
    QCoro::Task<std::optional<TranslationMeta>> loading = TranslationStore::load(articleFolder);
    const std::optional<TranslationMeta> loaded = co_await boundTo(this, std::move(loading));
    // An article without stored metadata starts from the defaults, so the choice can still be
    // saved.
    const TranslationMeta meta = loaded.value_or(TranslationMeta());
    QCoro::Task<> saving = TranslationStore::savePreferredMode(articleFolder, meta, zh);
    co_await boundTo(this, std::move(saving));
    const QString mode = zh ? TranslationMeta::kModeZh : TranslationMeta::kModeOriginal;
    prepared_.translation.meta = meta.copyWith({.preferredMode = mode});
    UnifiedLog::behavior(
        u"translate_mode"_s,
        {.input = nlohmann::ordered_json{{"articleId", utf8(currentArticle().id)}, {"mode", utf8(mode)}}});
    // Checked only after saving, so the choice is kept even when the screen is already closing.
    if (disposing_)
        co_return;
    // The old page's error, finish token and progress are reset before the rebuild, so that none
    // of them carries over into the new load.
    loading_ = true;
    error_.reset();
    finishedToken_ = 0;
    progress_->restartPage();
    rebuild();
    QCoro::Task<> preparing = prepareReader();
    co_await std::move(preparing);
}

// Asks for a title only when the metadata is absent or holds an empty one.
QCoro::Task<> ReaderScreen::probeTranslateMissingTitle(QString articleFolder)
{
    if (!services_.translation)
        co_return;
    if (prepared_.translation.meta && !prepared_.translation.meta->translatedTitle.isEmpty())
        co_return;
    const ReaderTranslationServices translation = *services_.translation;
    const QString articleTitle = currentArticle().title;
    // Nothing here is told or logged: the page keeps the source title.
    try {
        QCoro::Task<AiConfig> loading = translation.loadAiConfig();
        const AiConfig config = co_await boundTo(this, std::move(loading));
        // Unlike a tap on the entry, this ends quietly without a key: the reader did not ask for
        // anything.
        if (config.apiKey.trimmed().isEmpty())
            co_return;
        QCoro::Task<QString> titling =
            translation.service->translateTitleOnly(articleFolder, articleTitle, config);
        const QString title = co_await boundTo(this, std::move(titling));
        // During the wait the reader may have gone back to the original or to another folder,
        // where this title would be wrong.
        if (title.isEmpty() || disposing_ || !prepared_.translation.showingTranslation ||
            prepared_.articleFolder != articleFolder)
            co_return;
        // Kept in memory so that a later probe finds it; without metadata only the page shows it.
        if (prepared_.translation.meta)
            prepared_.translation.meta = prepared_.translation.meta->copyWith({.translatedTitle = title});
        showTranslatedTitle(title);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kTranslateTag, u"title not translated: "_s, {.level = LogLevel::Warn});
    }
}

void ReaderScreen::showTranslatedTitle(const QString& title)
{
    if (!bridge_)
        return;
    // One quoted literal serves both the byline and the document title; the latter is set even
    // when the byline is absent.
    const QString literal = readerScriptString(title);
    runPageScript(u"var el=document.querySelector(\".byline-title\");if(el)el.textContent="_s + literal +
                  u";document.title="_s + literal + u";"_s);
}
