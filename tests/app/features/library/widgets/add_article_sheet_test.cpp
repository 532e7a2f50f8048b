#include "account/src/ui/vask_buttons.h"
#include "app/features/library/widgets/add_article_sheet.h"
#include "app/ui/app_toast.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/wait_for.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class AddArticleSheetTest : public RepositoryTest {
protected:
    AddArticleSheetTest()
    {
        window_.resize(900, 700);
        window_.show();
        QGuiApplication::clipboard()->clear();
    }
    ~AddArticleSheetTest() override { QGuiApplication::clipboard()->clear(); }

    QCoro::Task<> open(AddArticleSheetOptions options = {})
    {
        QCoro::Task<> showing = AddArticleSheet::show(&window_, {&repository_, &toast_}, std::move(options));
        sheet_ = window_.findChild<AddArticleSheet*>();
        EXPECT_NE(sheet_, nullptr);
        return showing;
    }
    bool closed(QCoro::Task<>& showing)
    {
        return waitFor([&] { return showing.isReady(); }, 5s, "the sheet to close");
    }
    QString toastText() const
    {
        return toast_.visibleToast() ? toast_.visibleToast()->accessibleName() : QString();
    }
    void type(QWidget* field, const QString& text) { QTest::keyClicks(field, text); }
    VaskButton* manualSave() { return sheet_->findChild<VaskButton*>(u"addArticleSaveManual"_s); }

    QWidget window_;
    AppToast toast_{clock_};
    QPointer<AddArticleSheet> sheet_;
};

} // namespace

TEST_F(AddArticleSheetTest, TheClipboardFillsTheLinkAndTheSaveOutlivesTheSheetItClosesAtOnce)
{
    QGuiApplication::clipboard()->setText(u"  看这篇 https://a.b/c。 "_s);
    int onSaved = 0;
    std::optional<Article> saved;
    auto showing = open({.onSaved = [&onSaved] { ++onSaved; },
                         .onLinkSaved =
                             [&saved](const Article& article) {
                                 saved = article;
                             }});
    EXPECT_EQ(sheet_->mode(), AddArticleSheet::Mode::link);
    EXPECT_EQ(sheet_->title(), u"存进电脑"_s);
    EXPECT_EQ(sheet_->linkField()->text(), u"https://a.b/c"_s);
    EXPECT_TRUE(sheet_->saveButton()->isEnabled());

    sheet_->saveButton()->click();
    EXPECT_EQ(onSaved, 1) << "runs as soon as the link is taken";
    EXPECT_TRUE(closed(showing));
    // The parse service here reaches nothing: the save ends as a bare link, after the sheet.
    ASSERT_TRUE(waitFor([&] { return saved.has_value(); }, 10s, "the link's save"));
    EXPECT_EQ(saved->url, u"https://a.b/c"_s);
    EXPECT_TRUE(stored(saved->id).has_value());
}

TEST_F(AddArticleSheetTest, TheClipboardOnlyFillsAnEmptyFieldAndPlainTextLeavesItFocused)
{
    // A link handed over from outside stays what it was.
    QGuiApplication::clipboard()->setText(u"https://clip.example/x"_s);
    auto fromOutside = open({.link = u"https://given.example/a"_s});
    EXPECT_EQ(sheet_->linkField()->text(), u"https://given.example/a"_s);
    sheet_->closeButton()->click();
    EXPECT_TRUE(closed(fromOutside));

    QGuiApplication::clipboard()->setText(u"只是一段文字"_s);
    auto plain = open();
    EXPECT_TRUE(sheet_->linkField()->text().isEmpty());
    EXPECT_TRUE(waitFor([&] { return sheet_->linkField()->hasFocus(); }, 5s, "the link field's focus"));
    EXPECT_FALSE(sheet_->saveButton()->isEnabled());
    sheet_->closeButton()->click();
    EXPECT_TRUE(closed(plain));
}

TEST_F(AddArticleSheetTest, PasteTakesTheAddressAndEnterWithoutOneShowsAnErrorTheNextKeyClears)
{
    auto showing = open();
    type(sheet_->linkField(), u"abc"_s);
    QTest::keyClick(sheet_->linkField(), Qt::Key_Return);
    EXPECT_EQ(sheet_->errorText(), u"请粘贴有效的网页链接"_s);
    EXPECT_FALSE(sheet_->saving());
    type(sheet_->linkField(), u"d"_s);
    EXPECT_TRUE(sheet_->errorText().isEmpty());

    sheet_->linkField()->clear();
    ASSERT_TRUE(sheet_->pasteLinkButton()->isVisible());
    QGuiApplication::clipboard()->setText(u"看这篇 https://a.b/c。"_s);
    sheet_->pasteLinkButton()->click();
    EXPECT_EQ(sheet_->linkField()->text(), u"https://a.b/c"_s);
    EXPECT_FALSE(sheet_->pasteLinkButton()->isVisible()) << "a field with text offers to clear it";

    QGuiApplication::clipboard()->setText(u"没有地址的文字"_s);
    sheet_->linkField()->clear();
    sheet_->pasteLinkButton()->click();
    EXPECT_EQ(sheet_->linkField()->text(), u"没有地址的文字"_s);
    sheet_->closeButton()->click();
    EXPECT_TRUE(closed(showing));
    EXPECT_TRUE(await(repository_.list()).isEmpty()) << "closing saves nothing";
}

TEST_F(AddArticleSheetTest, ManualEntrySavesTheTrimmedTextAndBackKeepsTheTypedLink)
{
    int onSaved = 0;
    auto showing = open({.onSaved = [&onSaved] {
        ++onSaved;
    }});
    type(sheet_->linkField(), u"https://typed.example"_s);
    sheet_->manualSwitch()->click();
    EXPECT_EQ(sheet_->mode(), AddArticleSheet::Mode::manual);
    EXPECT_EQ(sheet_->title(), u"手动录入正文"_s);
    EXPECT_TRUE(sheet_->backButton()->isVisible());
    sheet_->backButton()->click();
    EXPECT_EQ(sheet_->linkField()->text(), u"https://typed.example"_s);
    sheet_->manualSwitch()->click();

    type(sheet_->contentField(), u"   "_s);
    EXPECT_FALSE(manualSave()->isEnabled()) << "blank content";
    sheet_->titleField()->setText(u"  手写的标题 "_s);
    sheet_->contentField()->setPlainText(u"\n 正文第一段 \n"_s);
    ASSERT_TRUE(manualSave()->isEnabled());
    manualSave()->click();
    EXPECT_TRUE(sheet_->saving());
    EXPECT_FALSE(sheet_->contentField()->isEnabled());
    EXPECT_TRUE(sheet_->closeButton()->isEnabled());

    EXPECT_TRUE(closed(showing));
    EXPECT_EQ(onSaved, 1);
    EXPECT_EQ(toastText(), u"已存进电脑"_s);
    const QList<Article> articles = await(repository_.list());
    ASSERT_EQ(articles.size(), 1);
    EXPECT_EQ(articles[0].title, u"手写的标题"_s);
}

TEST_F(AddArticleSheetTest, AFailedManualSaveIsLoggedShownAndStillRunsOnSaved)
{
    await(database_->run([](DbSession& session) {
        session.execute(u"DROP TABLE articles"_s);
        return 0;
    }));
    int onSaved = 0;
    auto showing = open({.onSaved = [&onSaved] {
        ++onSaved;
    }});
    sheet_->manualSwitch()->click();
    sheet_->contentField()->setPlainText(u"正文"_s);
    manualSave()->click();
    EXPECT_TRUE(closed(showing));
    EXPECT_EQ(onSaved, 1);
    EXPECT_EQ(toastText(), u"保存失败，请重试"_s);
    EXPECT_EQ(messages("AddArticleSheet", "error"), std::vector<std::string>{"saveManual failed"});
}

TEST_F(AddArticleSheetTest, FillCompletesABareLinkOrSaysItIsGone)
{
    ArticleRow row = liveRow(u"bare"_s);
    row.title = u"只存了链接的文章"_s;
    insert(row);
    int onSaved = 0;
    auto showing = open({.articleId = u"bare"_s, .onSaved = [&onSaved] {
                             ++onSaved;
                         }});
    EXPECT_EQ(sheet_->mode(), AddArticleSheet::Mode::fill);
    EXPECT_EQ(sheet_->title(), u"补充正文"_s);
    EXPECT_FALSE(sheet_->manualSwitch()) << "fill mode has no link page";
    ASSERT_TRUE(waitFor([&] { return sheet_->fillTitle()->isVisible(); }, 5s, "the article's title"));
    EXPECT_EQ(sheet_->fillTitle()->toolTip(), u"只存了链接的文章"_s);
    EXPECT_FALSE(sheet_->saveButton()->isEnabled());
    sheet_->contentField()->setPlainText(u" 补上的正文 "_s);
    sheet_->saveButton()->click();
    EXPECT_TRUE(closed(showing));
    EXPECT_EQ(onSaved, 1);
    EXPECT_EQ(toastText(), u"已存进电脑"_s);
    const std::optional<Article> filled = await(repository_.byId(u"bare"_s));
    ASSERT_TRUE(filled && filled->contentPath);
    QFile content(*filled->contentPath);
    ASSERT_TRUE(content.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(content.readAll()).contains(u"补上的正文"_s));

    auto gone = open({.articleId = u"missing"_s});
    sheet_->contentField()->setPlainText(u"正文"_s);
    sheet_->saveButton()->click();
    EXPECT_TRUE(closed(gone));
    EXPECT_EQ(toastText(), u"文章不存在，请刷新后再试"_s);
}
