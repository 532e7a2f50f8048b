/*
 * Feeds link texts to a handler and checks which command comes out. The handler looks articles up
 * in the fixture's repository and calls its target, which here writes each call down as a short
 * string, so an expected result is a list of strings. The fixture empties that list before each
 * link, so a result belongs to one link alone. Two tests look elsewhere, at the repository's
 * contents and at the behaviour log, and the last destroys the handler while its look-up is still
 * waiting.
 */
#include "account/src/async/owner_bound.h"
#include "app/features/shell/scheme_link_handler.h"
#include "tests/app/features/library/repository_fixture.h"

#include <QStringList>
#include <future>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Writes down every command in the order it arrives.
class RecordingTarget : public SchemeLinkTarget {
public:
    void showHome() override { calls.append(u"home"_s); }
    void openSearch(const QString& keyword) override { calls.append(u"search:"_s + keyword); }
    void openArticle(const Article& article) override { calls.append(u"article:"_s + article.id); }
    void openAddSheet(const AddSheetRequest& request) override
    {
        // An empty url gives plain "add:", and " open" is appended when the article is to be
        // opened after saving, so both parts of the request show in one string.
        calls.append(u"add:"_s + request.url + (request.openAfterSave ? u" open"_s : QString()));
    }
    void showLinkToast(const QString& text) override { calls.append(u"toast:"_s + text); }

    QStringList calls;
};

class SchemeLinkHandlerTest : public RepositoryTest {
protected:
    // Runs the link to its end before returning, so the list already holds calls that came after a
    // look-up.
    QStringList handle(const QString& link)
    {
        target_.calls.clear();
        runTask(handler_.handle(link));
        return target_.calls;
    }

    // Must stay ahead of handler_, which is built with a reference to it: members are constructed
    // in this order and destroyed in reverse.
    RecordingTarget target_;
    SchemeLinkHandler handler_{repository_, target_};
};

TEST_F(SchemeLinkHandlerTest, CarriesOutEachCommand)
{
    struct Row {
        QString link;
        QStringList expected;
    };
    // Parameters arrive percent-decoded. A missing keyword or url still opens an empty search or
    // sheet, but a url parameter whose text holds no link is refused, as is an article link with
    // neither id nor url. Those toasts name the host; a link without a host, or with another
    // scheme, gets the general toast instead.
    const Row rows[] = {
        {u"lumora://home"_s, {u"home"_s}},
        {u"lumora://search?keyword=%E7%B2%BE%E8%AF%BB"_s, {u"search:精读"_s}},
        {u"lumora://search"_s, {u"search:"_s}},
        {u"lumora://add"_s, {u"add:"_s}},
        {u"lumora://add?url="_s, {u"add:"_s}},
        {u"lumora://add?url=https%3A%2F%2Fexample.com%2Fpost&open=1"_s,
         {u"add:https://example.com/post open"_s}},
        {u"lumora://add?url=%E6%B2%A1%E6%9C%89%E9%93%BE%E6%8E%A5"_s, {u"toast:暂不支持的Lumora链接：add"_s}},
        {u"lumora://article"_s, {u"toast:暂不支持的Lumora链接：article"_s}},
        {u"lumora://settings"_s, {u"toast:暂不支持的Lumora链接：settings"_s}},
        {u"lumora:"_s, {u"toast:无法识别的Lumora链接"_s}},
        {u"https://example.com/search?keyword=x"_s, {u"toast:无法识别的Lumora链接"_s}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(handle(row.link), row.expected) << row.link.toStdString();
}

TEST_F(SchemeLinkHandlerTest, AnAddLinkNeverSavesByItself)
{
    handle(u"lumora://add?url=https%3A%2F%2Fexample.com%2Fpost"_s);
    // The recording target saves nothing, so a row found here could come only from the handler.
    EXPECT_TRUE(await(repository_.list()).isEmpty());
}

TEST_F(SchemeLinkHandlerTest, OpensAnArticleByIdThenByUrl)
{
    insert(liveRow(u"100"_s));
    insert(binnedRow(u"200"_s));

    struct Row {
        QString link;
        QStringList expected;
    };
    // Both ways of looking up skip the recycle bin: 200 exists as a row, yet neither its id nor
    // its url opens it.
    const Row rows[] = {
        {u"lumora://article?id=100"_s, {u"article:100"_s}},
        {u"lumora://article?id=999"_s, {u"toast:文章不存在或已删除"_s}},
        // An id that is not found falls back to the URL.
        {u"lumora://article?id=999&url=https%3A%2F%2Fexample.com%2F100"_s, {u"article:100"_s}},
        {u"lumora://article?url=https%3A%2F%2Fexample.com%2F100"_s, {u"article:100"_s}},
        // An article in the recycle bin is no longer there to open.
        {u"lumora://article?id=200"_s, {u"toast:文章不存在或已删除"_s}},
        {u"lumora://article?id=200&url=https%3A%2F%2Fexample.com%2F200"_s, {u"toast:文章不存在或已删除"_s}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(handle(row.link), row.expected) << row.link.toStdString();
}

TEST_F(SchemeLinkHandlerTest, RecordsEveryLinkWithItsHostAndCommand)
{
    handle(u"lumora://search?keyword=x"_s);
    handle(u"lumora://nope"_s);
    handle(u"lumora://add?url=https%3A%2F%2Fexample.com%2Fa"_s);
    const auto events = behaviors("scheme_link");
    ASSERT_EQ(events.size(), 3u);
    // An ordered_json object compares its keys in order as well, so host must be written before
    // command.
    EXPECT_EQ(events[0]["input"], (nlohmann::ordered_json{{"host", "search"}, {"command", "SchemeSearch"}}));
    // An unsupported link is logged too, with the host it came with.
    EXPECT_EQ(events[1]["input"],
              (nlohmann::ordered_json{{"host", "nope"}, {"command", "SchemeUnsupported"}}));
    EXPECT_EQ(events[2]["input"], (nlohmann::ordered_json{{"host", "add"}, {"command", "SchemeAdd"}}));
}

TEST_F(SchemeLinkHandlerTest, StopsWhenTheHandlerGoesAwayDuringTheLookUp)
{
    insert(liveRow(u"100"_s));
    RecordingTarget target;
    // The worker runs one statement at a time: the look-up waits behind this one until the
    // handler is gone.
    std::promise<void> release;
    // A shared_future can be copied, so the lambda holds its own copy and does not refer to a
    // local of the test.
    std::shared_future<void> released = release.get_future().share();
    auto busy = database_->run([released](DbSession&) {
        released.wait();
        return 0;
    });
    // Created with new so that it can be deleted while its task is still pending.
    auto* handler = new SchemeLinkHandler(repository_, target);
    QCoro::Task<> handling = handler->handle(u"lumora://article?id=100"_s);
    delete handler;
    // Must come after the delete. Released earlier, the look-up could finish while the handler is
    // still alive, and the case under test would not occur.
    release.set_value();
    runTask(std::move(busy));
    // The waiting task ends with OwnerGone instead of going on in the deleted handler, and the
    // target hears nothing although article 100 exists.
    EXPECT_THROW(runTask(std::move(handling)), OwnerGone);
    EXPECT_TRUE(target.calls.isEmpty()) << target.calls.join(u","_s).toStdString();
}

} // namespace
