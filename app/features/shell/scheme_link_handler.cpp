/*
 * Turns a link into one command, records it and passes it to the target. An article command has to
 * wait for the repository, so handle awaits openArticle for it; the other kinds go to the target
 * at once through std::visit.
 */
#include "app/features/shell/scheme_link_handler.h"

#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "app/features/library/article_repository.h"
#include "app/features/scheme/scheme_command.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The name of the command's kind as the "scheme_link" event records it.
QString kindName(const SchemeCommand& command)
{
    // The names must stand in the order of the variant's alternatives, because index() picks them.
    // The assertion below checks the count alone, so a reordering would compile and log wrong
    // names.
    static const QString names[] = {u"SchemeAdd"_s,    u"SchemeAddSheet"_s, u"SchemeArticle"_s,
                                    u"SchemeSearch"_s, u"SchemeHome"_s,     u"SchemeUnsupported"_s};
    static_assert(std::variant_size_v<SchemeCommand> == std::size(names));
    return names[command.index()];
}

// Joins several lambdas into one visitor by inheriting their call operators; std::visit then picks
// the one that matches the alternative.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

} // namespace

SchemeLinkHandler::SchemeLinkHandler(ArticleRepository& repository, SchemeLinkTarget& target, QObject* parent)
    : QObject(parent)
    , repository_(repository)
    , target_(target)
{}

QCoro::Task<> SchemeLinkHandler::handle(QString link)
{
    const QUrl url(link.trimmed());
    // Only the app's own scheme carries commands; anything else is a link without one.
    const SchemeCommand command = url.isValid() && url.scheme() == u"lumora"_s
                                      ? parseSchemeCommand(url)
                                      : SchemeCommand(SchemeUnsupported{});
    UnifiedLog::behavior(u"scheme_link"_s,
                         {.input = nlohmann::ordered_json{{"host", url.host().toStdString()},
                                                          {"command", kindName(command).toStdString()}}});

    // Handled before the visit because the lambdas there are plain functions and cannot co_await.
    // The empty SchemeArticle lambda below is there so that the visitor covers the whole variant.
    if (const auto* article = std::get_if<SchemeArticle>(&command)) {
        QCoro::Task<> opening = openArticle(article->id, article->url);
        co_await std::move(opening);
        co_return;
    }
    std::visit(Overloaded{
                   [this](const SchemeUnsupported& unsupported) {
                       target_.showLinkToast(unsupported.host
                                                 ? u"暂不支持的Lumora链接："_s + *unsupported.host
                                                 : u"无法识别的Lumora链接"_s);
                   },
                   [this](const SchemeHome&) { target_.showHome(); },
                   [this](const SchemeSearch& search) { target_.openSearch(search.keyword); },
                   [this](const SchemeAddSheet&) { target_.openAddSheet({}); },
                   [this](const SchemeAdd& add) {
                       // The values fill AddSheetRequest by position: url, then openAfterSave.
                       target_.openAddSheet({add.url, add.open});
                   },
                   [](const SchemeArticle&) {},
               },
               command);
}

// The id is tried first and the address second, so a link whose id matches nothing can still open
// the article by its url. With neither a match nor a url, the toast is shown.
QCoro::Task<> SchemeLinkHandler::openArticle(QString id, std::optional<QString> url)
{
    std::optional<Article> found;
    if (!id.isEmpty()) {
        QCoro::Task<std::optional<Article>> finding = repository_.byId(id);
        // Code after the await uses members, so the wait is bound to this handler's lifetime.
        found = co_await boundTo(this, std::move(finding));
    }
    if (!found && url) {
        QCoro::Task<std::optional<Article>> finding = repository_.byUrl(*url);
        found = co_await boundTo(this, std::move(finding));
    }
    if (!found)
        target_.showLinkToast(u"文章不存在或已删除"_s);
    else
        target_.openArticle(*found);
}
