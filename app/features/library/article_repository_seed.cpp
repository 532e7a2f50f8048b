// The first-run guide: its articles, and the highlights, thoughts and notes that show the reader
// at work. Seeded once per installation.
#include "account/src/log/unified_log.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/excerpt.h"
#include "app/features/library/seed_highlight_planner.h"

#include <QFile>
#include <stdexcept>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QString kTag = u"ArticleRepository"_s;
const QString kSeedDoneKey = u"content.seed_done_v2"_s;
const QStringList kGuideAssets{u":/assets/seed/guide.json"_s};

nlohmann::json loadAsset(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return nlohmann::json::parse(file.readAll().toStdString());
}

QString textOf(const nlohmann::json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : QString::fromStdString(value.dump());
}

std::optional<QString> textAt(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return textOf(*it);
}

} // namespace

QCoro::Task<> ArticleRepository::seedIfNeeded(Preferences* preferences)
{
    Preferences& store = preferences ? *preferences : Preferences::instance();
    if (store.getBool(kSeedDoneKey).value_or(false))
        co_return;

    QCoro::Task<std::vector<SqlRow>> counting = database_.run(
        [](DbSession& session) { return session.query(u"SELECT COUNT(*) AS n FROM articles"_s); });
    const std::vector<SqlRow> counted = co_await std::move(counting);
    const qint64 rows = counted.empty() ? 0 : counted.front().integer(u"n");
    if (rows == 0) {
        int inserted = 0;
        for (const QString& asset : kGuideAssets) {
            try {
                const nlohmann::json guide = loadAsset(asset);
                if (!guide.is_object())
                    continue;
                const std::optional<QString> givenId = textAt(guide, "id");
                const QString id = givenId ? *givenId : u"seed-"_s + QString::number(uniqueMs());
                const QString content = textAt(guide, "content").value_or(QString());
                QCoro::Task<QString> writing = writeContent(id, content);
                const QString contentPath = co_await std::move(writing);
                Article article;
                article.id = id;
                article.title = textAt(guide, "title").value_or(u"未命名"_s);
                article.author = textAt(guide, "author").value_or(QString());
                article.source = ArticleSource::Seed;
                article.contentPath = contentPath;
                article.excerpt = excerptOf(content);
                article.savedAt = clock_.now();
                QCoro::Task<> inserting = insert(article);
                co_await std::move(inserting);
                ++inserted;
            } catch (const std::exception& e) {
                UnifiedLog::error(kTag, u"seed import failed: "_s + asset, LogError::from(e));
            }
        }
        if (inserted > 0)
            UnifiedLog::behavior(u"seed_imported"_s, {.output = Json{{"count", inserted}}});
    }

    QCoro::Task<> seeding = seedHighlights();
    co_await std::move(seeding);
    store.setBool(kSeedDoneKey, true);
}

QCoro::Task<> ArticleRepository::seedHighlights()
{
    for (const QString& asset : kGuideAssets) {
        try {
            const nlohmann::json guide = loadAsset(asset);
            if (!guide.is_object())
                continue;
            const QString articleId = textAt(guide, "id").value_or(QString());
            if (articleId.isEmpty())
                continue;
            QCoro::Task<std::optional<Article>> finding = byId(articleId);
            const std::optional<Article> article = co_await std::move(finding);
            if (!article)
                continue;
            QCoro::Task<QList<Highlight>> reading = highlightsOf(articleId);
            const QList<Highlight> existing = co_await std::move(reading);
            if (!existing.isEmpty())
                continue;

            QList<SeedHighlightSpec> specs;
            if (const auto it = guide.find("highlights"); it != guide.end() && !it->is_null()) {
                if (!it->is_array())
                    throw std::invalid_argument("highlights is not a list");
                for (const nlohmann::json& element : *it) {
                    if (element.is_object())
                        specs.append(SeedHighlightSpec::fromJson(element));
                }
            }
            int count = 0;
            if (!specs.isEmpty()) {
                const SeedHighlightPlan plan =
                    planSeedHighlights(articleId, u"hl-"_s + articleId,
                                       textAt(guide, "content").value_or(QString()), clock_.now(), specs);
                for (const Highlight& highlight : plan.highlights) {
                    QCoro::Task<Highlight> adding = addHighlight(articleId, highlight);
                    co_await std::move(adding);
                }
                count = int(plan.highlights.size());
                for (const QString& quote : plan.skippedQuotes)
                    UnifiedLog::warn(kTag, u"seed highlight not located, skipped ("_s + articleId + u"): "_s +
                                               quote);
            }
            const QString note = textAt(guide, "articleNote").value_or(QString()).trimmed();
            if (!note.isEmpty()) {
                int hoursAgo = 24;
                if (const auto it = guide.find("articleNoteHoursAgo"); it != guide.end()) {
                    if (!it->is_number())
                        throw std::invalid_argument("articleNoteHoursAgo is not a number");
                    hoursAgo = static_cast<int>(it->get<double>());
                }
                const std::optional<QString> noteId = u"anote-"_s + articleId + u"-1"_s;
                const std::optional<QDateTime> at = clock_.now().addSecs(-qint64(hoursAgo) * 3600);
                QCoro::Task<ArticleNote> adding = addArticleNote(articleId, note, noteId, at);
                co_await std::move(adding);
                ++count;
            }
            if (count > 0)
                UnifiedLog::behavior(
                    u"seed_highlights_imported"_s,
                    {.output = Json{{"articleId", articleId.toStdString()}, {"count", count}}});
        } catch (const std::exception& e) {
            UnifiedLog::error(kTag, u"seed highlights failed: "_s + asset, LogError::from(e));
        }
    }
}
