// The inspector beside the embedded reader, over a real library and the fake chat service: what
// its tabs list, the writes it makes and how they fail, and the outline stream.

#include "account/src/services/secure_store.h"
#include "app/core/theme/app_theme.h"
#include "app/features/ai/ai_http.h"
#include "app/features/ai/ai_service.h"
#include "app/features/desktop/desktop_widgets.h"
#include "app/features/desktop/inspector/desktop_inspector_ai_tabs.h"
#include "app/features/desktop/inspector/desktop_inspector_annotations_tab.h"
#include "app/features/desktop/inspector/desktop_inspector_pane.h"
#include "app/features/desktop/inspector/desktop_inspector_parts.h"
#include "app/features/desktop/workspace/desktop_reader_column.h"
#include "app/features/reader/ai/ai_answer_view.h"
#include "app/features/reader/reader_embed_controller.h"
#include "app/features/settings/settings_controller.h"
#include "tests/app/features/desktop/workspace_fixture.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/screenshots.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Holds the services that an inspector pane needs and counts what the pane reports back. Tests
// write articles and annotations to the store, call `open`, then compare the pane's tabs with its
// state, the store and the recorded toasts, jumps and callbacks.
class InspectorTest : public WorkspaceTest {
protected:
    InspectorTest()
    {
        // Settings load in the background, so the constructor waits; otherwise a test could see
        // settings that are not yet read.
        EXPECT_TRUE(waitFor([this] { return settings_.isLoaded(); }));
    }

    ~InspectorTest() override
    {
        // The pane goes first, because it holds pointers to the fixture's services and may have a
        // stream running. Background work is then waited for while those services still exist.
        pane_.reset();
        waitForBackgroundWork();
    }

    // An article with a body on disk.
    Article articleWithBody(const QString& id, const QString& markdown = u"# 标题\n\n正文第一段。"_s)
    {
        // Inserts the row and writes the body to articles/<id>/content.md under the data
        // directory. Tests that want an article whose body file is gone insert the row alone.
        insert(articleRow(id));
        QDir().mkpath(dataDir_ + u"/articles/"_s + id);
        QFile file(dataDir_ + u"/articles/"_s + id + u"/content.md"_s);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(markdown.toUtf8());
        // Closing flushes the text, so a later read of the file sees the whole body.
        file.close();
        // Returns the row as stored, not as built here. The dereference relies on the insert
        // having succeeded.
        return *runTask(repository_.byId(id));
    }

    Highlight addHighlight(const QString& articleId, const QString& id, double percentage, int thoughts = 0,
                           bool explained = false)
    {
        // The quote contains the id, so the text shown in a tab tells which highlight it belongs
        // to.
        Highlight highlight{.id = id,
                            .articleId = articleId,
                            .quote = u"划线 "_s + id,
                            .percentage = percentage,
                            .createdAt = clock_.now()};
        // Thought ids are derived from the highlight's id: "hl-early" with two thoughts gets
        // "hl-early-n0" and "hl-early-n1".
        for (int i = 0; i < thoughts; ++i)
            highlight.notes.append({.id = id + u"-n"_s + QString::number(i),
                                    .content = u"想法 "_s + QString::number(i),
                                    .createdAt = clock_.now()});
        // One thread with a question and an answer makes the highlight appear in the threads tab
        // as well. The answer has bold Markdown and the id, so rendering and order can both be
        // checked.
        if (explained)
            highlight.aiThreads.append(AiThread{
                .id = id + u"-t"_s,
                .messages = {
                    AiMessage{.role = AiRole::User, .content = u"这是什么意思？"_s, .at = clock_.now()},
                    AiMessage{
                        .role = AiRole::Assistant, .content = u"**释义** "_s + id, .at = clock_.now()}}});
        return runTask(annotationStore_.addHighlight(articleId, highlight));
    }

    ArticleNote addNote(const QString& articleId, const QString& content, int minutesAgo)
    {
        // `minutesAgo` sets the note's time relative to the test clock: 10 becomes -600 seconds. A
        // larger number is an older note, which stands lower in the list.
        return runTask(annotationStore_.addArticleNote(articleId, content, std::nullopt,
                                                       clock_.now().addSecs(-60LL * minutesAgo)));
    }

    void setKey(AiProtocol protocol = AiProtocol::openaiCompatible)
    {
        // Points the AI settings at the fake server, so requests end up in `chat_`, where tests
        // can count and read them.
        runTask(settings_.setAiConfig(u"sk-fake-1234"_s, chat_.baseUrl() + u"/v1"_s, u"model-x"_s, protocol));
    }

    DesktopInspectorServices services()
    {
        // The pane gets plain pointers to fixture members, so it must not outlive them. Toasts and
        // calls to open the settings are only recorded.
        return {
            .repository = &repository_,
            .annotationStore = &annotationStore_,
            .annotations = &annotations_,
            .settings = &settings_,
            .ai = &ai_,
            .theme = &theme_,
            .toast = [this](QWidget*, const QString& text) { toasts_.append(text); },
            .openAiSettings = [this](QWidget*) -> QCoro::Task<> {
                ++settingsOpened_;
                co_return;
            },
        };
    }

    DesktopInspectorPane& open(const Article& article)
    {
        // Each callback leaves a trace in the fixture: jumps as fractions in call order, the
        // others as counters.
        DesktopInspectorCallbacks callbacks{
            .jumpToPercent = [this](double fraction) { jumps_.append(fraction); },
            .annotationsChanged = [this] { ++annotationsChanged_; },
            .close = [this] { ++closed_; },
        };
        // The new pane replaces the old one, which is destroyed here, so a reference returned by
        // an earlier call is no longer valid. `window_` is the parent, but the unique_ptr owns the
        // pane.
        pane_ = std::make_unique<DesktopInspectorPane>(article, services(), std::move(callbacks), &window_);
        window_.resize(DesktopInspectorPane::kWidth, 700);
        window_.show();
        // Annotations load in the background; returning earlier would hand tests a pane with empty
        // tabs.
        EXPECT_TRUE(waitFor([this] { return !pane_->state().loading(); }));
        // The window is given no layout, so the pane needs its size set by hand.
        pane_->resize(DesktopInspectorPane::kWidth, 700);
        return *pane_;
    }

    QStringList noteContents() const
    {
        // Reads what the pane shows, not what the store holds, so it also tells whether the pane
        // followed a write.
        QStringList contents;
        for (const ArticleNote& note : pane_->state().notes())
            contents.append(note.content);
        return contents;
    }

    // Answers the confirmation with "删除" or "取消" and returns its message.
    QString answerConfirmation(bool remove)
    {
        QDialog* open = nullptr;
        // The dialog opens from a coroutine that is still running, so it is waited for. The
        // visibility check skips dialogs from earlier answers that may still be children of the
        // window.
        EXPECT_TRUE(waitFor([&] {
            for (QDialog* dialog : window_.findChildren<QDialog*>(u"confirmDestructiveDialog"_s))
                if (dialog->isVisible())
                    open = dialog;
            return open != nullptr;
        }));
        // The failed wait is already reported above; returning here avoids calling through a null
        // pointer.
        if (!open)
            return {};
        // The texts are read before the click, which may close the dialog and take its labels with
        // it. They are joined with '|', as in "删除划线|确定要…".
        QStringList texts;
        for (const QLabel* label : open->findChildren<QLabel*>())
            texts.append(label->text());
        open->findChild<QPushButton*>(remove ? u"deleteButton"_s : u"cancelButton"_s)->click();
        return texts.join(u'|');
    }

    // Declaration order matters: `settings_` takes `secure_` in its constructor, so the store has
    // to come first.
    InMemorySecureStore secure_;
    SettingsController settings_{preferences_, secure_};
    FakeChatServer chat_;
    AiService ai_{network_};
    QWidget window_;
    // Declared after `window_` and so destroyed before it. The other way round, the window would
    // delete its child and the pointer would delete it again.
    std::unique_ptr<DesktopInspectorPane> pane_;
    QList<double> jumps_;
    int annotationsChanged_ = 0;
    int closed_ = 0;
    int settingsOpened_ = 0;
};

TEST_F(InspectorTest, TabsCountAndListAnnotationsInReadingOrder)
{
    const Article article = articleWithBody(u"a"_s);
    // Made out of reading order; two carry an AI thread.
    addHighlight(u"a"_s, u"hl-late"_s, 0.8, 0, true);
    // Three highlights and two notes make the 5 on the first pill; the two highlights with a
    // thread make the 2 on the second.
    addHighlight(u"a"_s, u"hl-early"_s, 0.1, 2);
    addHighlight(u"a"_s, u"hl-mid"_s, 0.4, 0, true);
    addNote(u"a"_s, u"较早的读后记"_s, 10);
    addNote(u"a"_s, u"最新的读后记"_s, 1);

    DesktopInspectorPane& pane = open(article);
    EXPECT_EQ(pane.pillTexts(), (QStringList{u"批注 5"_s, u"释义 2"_s, u"导读"_s}));
    // Notes come first, newest on top, then highlights by their place in the text: 0.1, 0.4, 0.8.
    // The order in which they were added does not count.
    EXPECT_EQ(pane.annotationsTab()->shownTexts(),
              (QStringList{u"全篇读后记 (2)"_s, u"最新的读后记"_s, u"较早的读后记"_s, u"正文划线 (3)"_s,
                           u"划线 hl-early"_s, u"划线 hl-mid"_s, u"划线 hl-late"_s}));
    EXPECT_EQ(pane.threadsTab()->shownQuotes(), (QStringList{u"划线 hl-mid"_s, u"划线 hl-late"_s}));
    const QList<AiAnswerView*> answers = pane.threadsTab()->answers();
    ASSERT_EQ(answers.size(), 2);
    // The view keeps the Markdown source apart from the rendered text, so both are checked.
    EXPECT_EQ(answers.at(0)->markdown(), u"**释义** hl-mid"_s);
    // Rendered safely as Markdown: the bold text is no literal asterisks.
    EXPECT_EQ(answers.at(0)->toPlainText().trimmed(), u"释义 hl-mid"_s);

    pane.selectTab(InspectorTab::AiThreads);
    EXPECT_EQ(pane.tab(), InspectorTab::AiThreads);
}

TEST_F(InspectorTest, AnEmptyArticleShowsTheHintsAndPlainPills)
{
    DesktopInspectorPane& pane = open(articleWithBody(u"a"_s));
    // With nothing to count, the pills drop their numbers, and the second one reads "AI 释义"
    // instead of "释义" with a count.
    EXPECT_EQ(pane.pillTexts(), (QStringList{u"批注"_s, u"AI 释义"_s, u"导读"_s}));
    EXPECT_TRUE(pane.annotationsTab()->showsEmptyHint());
    EXPECT_TRUE(pane.threadsTab()->showsEmptyState());

    pane.closeButton()->click();
    // The button only reports the wish to close; the pane itself stays for its owner to remove.
    EXPECT_EQ(closed_, 1);
}

TEST_F(InspectorTest, ClickingAHighlightScrollsTheReaderToIt)
{
    const Article article = articleWithBody(u"a"_s);
    // A highlight with a thread is listed in both tabs, so the same quote can be clicked in each
    // of them.
    addHighlight(u"a"_s, u"hl-1"_s, 0.25, 0, true);
    DesktopInspectorPane& pane = open(article);
    auto quotes = pane.annotationsTab()->findChildren<InspectorQuote*>();
    ASSERT_EQ(quotes.size(), 1);
    QTest::mouseClick(quotes.first(), Qt::LeftButton);
    pane.selectTab(InspectorTab::AiThreads);
    auto threadQuotes = pane.threadsTab()->findChildren<InspectorQuote*>();
    ASSERT_EQ(threadQuotes.size(), 1);
    QTest::mouseClick(threadQuotes.first(), Qt::LeftButton);
    // The stored percentage is already a fraction from 0 to 1 and is passed on unchanged, once for
    // each click.
    EXPECT_EQ(jumps_, (QList<double>{0.25, 0.25}));
}

TEST_F(InspectorTest, RecordAddsATrimmedNoteOnTopAndIgnoresBlanks)
{
    const Article article = articleWithBody(u"a"_s);
    addNote(u"a"_s, u"旧的"_s, 5);
    DesktopInspectorPane& pane = open(article);
    QPlainTextEdit* composer = pane.annotationsTab()->composer();

    composer->setPlainText(u"   \n  "_s);
    // A blank note ends without a write, so the list stays as it was and the reader is not told of
    // a change.
    runTask(pane.submitNote());
    EXPECT_EQ(noteContents(), QStringList{u"旧的"_s});
    EXPECT_EQ(annotationsChanged_, 0);

    composer->setPlainText(u"  新的想法  "_s);
    // The button starts the write without a task to wait on, so the results are polled. The blank
    // note above went through submitNote(), which can be run to its end.
    pane.annotationsTab()->recordButton()->click();
    ASSERT_TRUE(waitFor([&] { return noteContents().size() == 2; }));
    EXPECT_EQ(noteContents(), (QStringList{u"新的想法"_s, u"旧的"_s}));
    // Clearing the composer and telling the reader may come after the list update, so they get a
    // wait of their own.
    EXPECT_TRUE(waitFor([&] { return composer->toPlainText().isEmpty() && annotationsChanged_ == 1; }));
    EXPECT_EQ(pane.annotationsTab()->recordButton()->text(), u"记录"_s);
    EXPECT_EQ(pane.pillTexts().first(), u"批注 2"_s);
}

TEST_F(InspectorTest, AFailedWriteIsLoggedAndToldAndTheComposerKeepsItsText)
{
    const Article article = articleWithBody(u"a"_s);
    // Added before the triggers exist, since they would refuse this insert too.
    const ArticleNote note = addNote(u"a"_s, u"留着"_s, 5);
    DesktopInspectorPane& pane = open(article);
    // SQLite aborts any insert or update on the table from here on, which gives real write
    // failures without a fake store. Deleting a note is expected to fail as well, so it has to go
    // through an update of its row.
    runTask(database_->execute(
        u"CREATE TRIGGER refuse_add BEFORE INSERT ON article_notes BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    runTask(database_->execute(
        u"CREATE TRIGGER refuse_change BEFORE UPDATE ON article_notes BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));

    pane.annotationsTab()->composer()->setPlainText(u"写不进去"_s);
    runTask(pane.submitNote());
    // The unsaved text stays and the button can be pressed again, so the user can retry without
    // typing it anew.
    EXPECT_EQ(pane.annotationsTab()->composer()->toPlainText(), u"写不进去"_s);
    EXPECT_TRUE(pane.annotationsTab()->recordButton()->isEnabled());

    // The delete is started but not awaited, because it stops at the confirmation. The dialog is
    // answered first, and only then can the task be run to its end.
    QCoro::Task<> deleting = pane.deleteNote(note);
    answerConfirmation(true);
    runTask(std::move(deleting));

    // One toast for each failed write. The log names the operation and the article id, while the
    // toast stays general.
    EXPECT_EQ(toasts_, (QStringList{u"操作失败，请重试"_s, u"操作失败，请重试"_s}));
    EXPECT_EQ(messages("DesktopInspector", "error"),
              (std::vector<std::string>{"note add failed (a)", "note delete failed (a)"}));
    // The note is still listed: a failed delete must not remove it from the pane, and nothing has
    // changed for the reader to reload.
    EXPECT_EQ(noteContents(), QStringList{u"留着"_s});
    EXPECT_EQ(annotationsChanged_, 0);
}

TEST_F(InspectorTest, DeletingAHighlightAsksFirstAndRemovesItFromBothTabs)
{
    struct Case {
        bool explained;
        bool confirm;
        QString message;
    };
    // The question depends on whether an AI thread would be lost along with the highlight. The
    // last row declines, so the same message has to leave everything in place.
    const QList<Case> cases{
        {true, true, u"确定要删除整条划线吗？想法与伴读释义对话将一并删除。"_s},
        {false, true, u"确定要删除整条划线及所有想法吗？"_s},
        {true, false, u"确定要删除整条划线吗？想法与伴读释义对话将一并删除。"_s},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        // The cases share one database, so each gets its own article: art0, art1, art2.
        const QString id = u"art"_s + QString::number(index++);
        const Article article = articleWithBody(id);
        const Highlight highlight = addHighlight(id, id + u"-hl"_s, 0.5, 1, c.explained);
        // The counter belongs to the fixture and runs on across cases, so it is set back before
        // each one.
        annotationsChanged_ = 0;
        DesktopInspectorPane& pane = open(article);

        // As with deleting a note, the task waits at the dialog, so it is finished only after the
        // answer.
        QCoro::Task<> deleting = pane.deleteHighlight(highlight);
        const QString asked = answerConfirmation(c.confirm);
        runTask(std::move(deleting));
        EXPECT_EQ(asked, u"删除划线|"_s + c.message);
        const int left = c.confirm ? 0 : 1;
        EXPECT_EQ(pane.state().highlights().size(), left);
        EXPECT_EQ(runTask(annotationStore_.highlightsOf(id)).size(), left);
        // A highlight without a thread was never in the threads tab, so that tab is empty whether
        // or not the delete was confirmed.
        EXPECT_EQ(pane.threadsTab()->shownQuotes().size(), c.explained ? left : 0);
        EXPECT_EQ(annotationsChanged_, c.confirm ? 1 : 0);
    }
}

TEST_F(InspectorTest, WithoutAKeyTheButtonOpensTheSettingsAndFollowsASavedKey)
{
    DesktopInspectorPane& pane = open(articleWithBody(u"a"_s));
    pane.selectTab(InspectorTab::Outline);
    QPushButton* button = pane.outlineTab()->generateButton();
    EXPECT_EQ(button->text(), u"配置你自己的 API Key"_s);
    EXPECT_EQ(pane.outlineTab()->hintLabel()->text(), InspectorOutlineTab::kHintWithoutKey);

    button->click();
    EXPECT_TRUE(waitFor([this] { return settingsOpened_ == 1; }));
    // Without a key the same button leads to the settings, and no request may go out.
    EXPECT_TRUE(chat_.requests().empty());

    // The settings sheet saves a key: the shown tab follows at once.
    setKey();
    // `button` is the one fetched before the key was saved, and there is no wait here: its text
    // must have changed by the time the save has finished.
    EXPECT_EQ(button->text(), u"生成全文导读"_s);
    EXPECT_EQ(pane.outlineTab()->hintLabel()->text(), InspectorOutlineTab::kHintWithKey);
}

TEST_F(InspectorTest, TheOutlineStreamsInAndIsKeptAsANote)
{
    setKey();
    // The first piece goes out at once; the second piece and the end marker are each held until
    // released. This gives the test a steady moment in the middle of the stream.
    chat_.script(FakeChatReply::stream()
                     .then(FakeChatReply::openAiEvent("## 主旨\n\n"))
                     .thenAfterRelease(FakeChatReply::openAiEvent("- 论点一"))
                     .thenAfterRelease("data: [DONE]\n\n"));
    DesktopInspectorPane& pane = open(articleWithBody(u"a"_s, u"# 慢读\n\n正文。"_s));
    pane.selectTab(InspectorTab::Outline);
    InspectorOutlineTab* tab = pane.outlineTab();

    tab->generateButton()->click();
    ASSERT_TRUE(waitFor([&] { return pane.state().outline() == u"## 主旨\n\n"_s; }));
    // While the stream runs the button is disabled, so a click cannot start a second one, and the
    // half-finished text cannot yet be kept.
    EXPECT_EQ(tab->generateButton()->text(), u"正在梳理脉络…"_s);
    EXPECT_FALSE(tab->generateButton()->isEnabled());
    EXPECT_TRUE(tab->keepButton()->isHidden());
    // The body went out as the article's Markdown.
    ASSERT_EQ(chat_.requests().size(), 1u);
    EXPECT_NE(chat_.requests().front().body.find("正文。"), std::string::npos);

    // Releases both held parts, the last piece and the end marker, after which generating must
    // stop.
    chat_.release(2);
    ASSERT_TRUE(waitFor([&] { return !pane.state().generating(); }));
    EXPECT_EQ(pane.state().outline(), u"## 主旨\n\n- 论点一"_s);
    // Renders at once, so the text read next belongs to the finished outline and not to an earlier
    // state of the stream.
    tab->outlineView()->renderNow();
    EXPECT_EQ(tab->outlineView()->toPlainText().trimmed(), u"主旨\n论点一"_s);
    EXPECT_EQ(tab->generateButton()->text(), u"重新生成"_s);
    EXPECT_FALSE(tab->keepButton()->isHidden());

    tab->keepButton()->click();
    ASSERT_TRUE(waitFor([&] { return pane.state().notes().size() == 1; }));
    // The note stores the Markdown source under a heading line of its own, not the rendered text.
    EXPECT_EQ(noteContents(), QStringList{u"【AI 全文导读】\n## 主旨\n\n- 论点一"_s});
    EXPECT_TRUE(waitFor([&] { return toasts_ == QStringList{u"导读已存入本篇读后记"_s}; }));
    EXPECT_EQ(annotationsChanged_, 1);
}

TEST_F(InspectorTest, AStreamErrorKeepsWhatArrivedAndSaysWhatFailed)
{
    setKey(AiProtocol::anthropic);
    // The stream delivers one piece properly and then an error event, so the failure comes after
    // some text has arrived.
    FakeChatReply reply = FakeChatReply::anthropicPieces({"第一部分"}, false);
    reply.then(
        "event: error\ndata: {\"type\":\"error\",\"error\":{\"message\":\"Exception: 上游超时\"}}\n\n");
    chat_.script(reply);
    DesktopInspectorPane& pane = open(articleWithBody(u"a"_s));
    pane.selectTab(InspectorTab::Outline);

    // The task ends without waiting for the stream, so the error is waited for separately.
    runTask(pane.state().generateOutline());
    ASSERT_TRUE(waitFor([&] { return pane.state().outlineError().has_value(); }));
    EXPECT_FALSE(pane.state().generating());
    EXPECT_EQ(pane.state().outline(), u"第一部分"_s);
    // The label shows the general sentence for a server error, not the message the server sent.
    // The text that arrived before the error stays in the outline.
    EXPECT_EQ(pane.outlineTab()->errorLabel()->text(), aiFailureSentence(AiFailureCause::serverError));
    EXPECT_FALSE(pane.outlineTab()->errorLabel()->isHidden());
}

TEST_F(InspectorTest, WithoutALocalBodyNoOutlineIsAskedFor)
{
    // A key is set so that the missing body is the only reason left for refusing.
    setKey();
    insertBareLink(u"bare"_s);
    // A row that names a body whose file is gone.
    insert(articleRow(u"gone"_s));
    // "bare" never had a body, while "gone" has a row without a file on disk. Both must end in the
    // same message, with nothing generating.
    for (const QString& id : {u"bare"_s, u"gone"_s}) {
        SCOPED_TRACE(id.toStdString());
        DesktopInspectorPane& pane = open(*runTask(repository_.byId(id)));
        pane.selectTab(InspectorTab::Outline);
        runTask(pane.state().generateOutline());
        EXPECT_EQ(pane.outlineTab()->errorLabel()->text(), u"当前文章暂无本地正文，无法生成导读"_s);
        EXPECT_TRUE(pane.state().outline().isEmpty());
        EXPECT_FALSE(pane.state().generating());
    }
    // Checked once after both articles: the body is looked for before a request is sent, so the
    // server has seen none.
    EXPECT_TRUE(chat_.requests().empty());
}

TEST_F(InspectorTest, AnotherArticleOrTheInspectorsEndStopsTheStream)
{
    setKey();
    // Each request gets one piece and is then held open. The server never ends these streams, so a
    // client that goes away must have been stopped by the pane.
    chat_.scriptAll(FakeChatReply::stream().then(FakeChatReply::openAiEvent("开头")).heldOpen());
    DesktopInspectorPane& pane = open(articleWithBody(u"a"_s));
    articleWithBody(u"b"_s);
    pane.selectTab(InspectorTab::Outline);
    pane.annotationsTab()->composer()->setPlainText(u"未发的想法"_s);

    runTask(pane.state().generateOutline());
    ASSERT_TRUE(waitFor([&] { return pane.state().outline() == u"开头"_s; }));
    // Changing the article drops what belonged to the old one: the stream, the outline and the
    // unsent note. The chosen tab belongs to the pane and stays.
    pane.setArticle(*runTask(repository_.byId(u"b"_s)));
    EXPECT_TRUE(waitFor([this] { return chat_.clientsGone() == 1; }));
    EXPECT_TRUE(pane.state().outline().isEmpty());
    EXPECT_FALSE(pane.state().generating());
    EXPECT_EQ(pane.tab(), InspectorTab::Outline);
    EXPECT_EQ(pane.outlineTab()->generateButton()->text(), u"生成全文导读"_s);
    EXPECT_TRUE(pane.annotationsTab()->composer()->toPlainText().isEmpty());

    runTask(pane.state().generateOutline());
    ASSERT_TRUE(waitFor([&] { return pane.state().outline() == u"开头"_s; }));
    // Destroying the pane has to cancel the stream as well. The count reaches 2 because the stream
    // stopped by the change of article is already in it.
    pane_.reset();
    EXPECT_TRUE(waitFor([this] { return chat_.clientsGone() == 2; }));
}

TEST_F(InspectorTest, ANewRequestStopsTheRunningOne)
{
    setKey();
    chat_.scriptAll(FakeChatReply::stream().then(FakeChatReply::openAiEvent("片段")).heldOpen());
    DesktopInspectorPane& pane = open(articleWithBody(u"a"_s));
    runTask(pane.state().generateOutline());
    ASSERT_TRUE(waitFor([&] { return pane.state().outline() == u"片段"_s; }));
    // Started while the first stream is still open. That one must be closed, or two streams would
    // write to the same outline.
    runTask(pane.state().generateOutline());
    EXPECT_TRUE(waitFor([this] { return chat_.clientsGone() == 1; }));
    // The outline reads "片段" once, not twice, so the second request began with an empty text. The
    // request count rules out that this is still the first answer.
    ASSERT_TRUE(waitFor([&] { return pane.state().outline() == u"片段"_s && chat_.requests().size() == 2; }));
    EXPECT_EQ(chat_.inFlight(), 1);
}

TEST_F(InspectorTest, ALoadForAnEarlierArticleIsNeverShown)
{
    const Article first = articleWithBody(u"a"_s);
    addHighlight(u"a"_s, u"hl-a"_s, 0.3);
    const Article second = articleWithBody(u"b"_s);
    addHighlight(u"b"_s, u"hl-b"_s, 0.6);
    // "b" is opened first so that the switch to "a" and back leaves a load for "a" under way while
    // "b" is current.
    DesktopInspectorPane& pane = open(second);
    pane.setArticle(first);

    // From the moment "b" takes the place of "a", only "b" may be shown. (A loaded machine can finish
    // the load for "a" while "a" is still current; that one is rightly shown and not counted.)
    QStringList shownArticles;
    // Connected before "b" is set again, so an update with rows of "a" after the switch would be
    // recorded too.
    QObject::connect(&pane.state(), &DesktopInspectorState::annotationsUpdated, [&] {
        for (const Highlight& highlight : pane.state().highlights())
            shownArticles.append(highlight.articleId);
    });
    pane.setArticle(second);
    ASSERT_TRUE(waitFor([&] { return !shownArticles.isEmpty(); }));
    // Gives a late result for "a" the chance to arrive before the list is judged.
    waitForPostedEvents();
    EXPECT_EQ(shownArticles, QStringList{u"b"_s});
}

TEST_F(InspectorTest, TheWorkspacesInspectorReachesTheReaderThroughItsController)
{
    const Article article = articleWithBody(u"a"_s);
    addHighlight(u"a"_s, u"hl-1"_s, 0.25);
    ReaderEmbedController controller;
    // A plain object takes the reader's place; the controller needs only something to attach to
    // and the two functions below.
    QObject reader;
    QList<double> scrolled;
    int refreshed = 0;
    controller.attach(
        &reader, [&](double fraction) { scrolled.append(fraction); },
        [&]() -> QCoro::Task<> {
            ++refreshed;
            co_return;
        });
    // The factory hands back a pointer that the unique_ptr takes over. As a local it is destroyed
    // before `window_`, its parent.
    std::unique_ptr<DesktopInspectorPane> pane(makeDesktopInspectorPane(
        article, &controller, [this] { ++closed_; }, services(), &window_));
    window_.show();
    ASSERT_TRUE(waitFor([&] { return !pane->state().loading(); }));

    QTest::mouseClick(pane->annotationsTab()->findChild<InspectorQuote*>(), Qt::LeftButton);
    // Shows that the factory wires jumps through the controller, since `jumps_` from `open` is not
    // involved here.
    EXPECT_EQ(scrolled, QList<double>{0.25});
    pane->annotationsTab()->composer()->setPlainText(u"一条想法"_s);
    runTask(pane->submitNote());
    // A saved note must make the reader refresh itself exactly once, again through the controller.
    EXPECT_TRUE(waitFor([&] { return refreshed == 1; }));
    pane->closeButton()->click();
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(pane->objectName(), u"desktop-inspector-a"_s);
}

TEST_F(InspectorTest, Screenshots)
{
    const Screenshots shots(std::chrono::milliseconds(0));
    // Without a target directory there is nothing to write, so the test is skipped rather than
    // passed.
    if (!shots.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    setKey();
    const Article article = articleWithBody(u"guide"_s, u"# 慢读指南\n\n正文。"_s);
    {
        Highlight first = addHighlight(u"guide"_s, u"hl-1"_s, 0.12, 1, true);
        addHighlight(u"guide"_s, u"hl-2"_s, 0.46, 0);
        addHighlight(u"guide"_s, u"hl-3"_s, 0.78, 2, true);
        // Only the first highlight gets a long quote, to show how it wraps. It was saved with the
        // short one, so the change has to be written back.
        first.quote =
            u"慢读不是读得慢，而是把注意力留给值得的句子。每一次停顿，都是和作者的一次对话，也是和自己的一次对话。"_s;
        runTask(annotationStore_.updateHighlight(first));
        addNote(u"guide"_s, u"这篇文章让我重新思考了“精读”的意义：不是读完，而是读懂。"_s, 20);
        addNote(u"guide"_s, u"下周再读一遍第三节。"_s, 2);
    }
    // The shell builds the real pane here, with the fixture's services but with the controller and
    // close callback that the shell supplies.
    screens_.inspector = [this](const Article& shown, ReaderEmbedController* controller,
                                std::function<void()> onClose, QWidget* parent) -> QWidget* {
        return makeDesktopInspectorPane(shown, controller, std::move(onClose), services(), parent);
    };
    // The same answer serves every request, because the outline is generated again for each of the
    // four shells: two themes times two sizes.
    chat_.scriptAll(
        FakeChatReply::openAiPieces({"## 核心主旨\n\n", "慢读是一种**注意力的分配**。\n\n", "## 论证脉络\n\n",
                                     "- 先区分速度与深度\n", "- 再给出三个练习\n", "- 最后回到写作"}));
    for (const PaperTheme paper : {PaperTheme::warmPaper, PaperTheme::night}) {
        // Theme service and application style are both set before a shell is built, so its widgets
        // start in the right colours.
        theme_.setTheme(paper);
        AppTheme::forPaperTheme(paper).applyTo(*qApp);
        const QString name = paper == PaperTheme::night ? u"night"_s : u"warm"_s;
        for (const QSize size : {QSize(1280, 820), QSize(840, 600)}) {
            auto shell =
                makeShell(size.width() < 1100 ? DesktopLayoutMode::TwoPane : DesktopLayoutMode::ThreePane);
            shell->resize(size);
            shell->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
            ASSERT_TRUE(waitFor([&] { return !shell->state().loading(); }));
            shell->state().selection().select(article.id);
            shell->state().columns().setInspectorOpen(true);
            DesktopInspectorPane* pane = nullptr;
            ASSERT_TRUE(waitFor([&] {
                // The cast gives null until the inspector exists, so the wait also makes sure that
                // it is the real pane.
                return (pane = qobject_cast<DesktopInspectorPane*>(shell->readerColumn()->inspector())) !=
                       nullptr;
            }));
            ASSERT_TRUE(waitFor([&] { return !pane->state().loading(); }));
            const QString stem = u"inspector-"_s + name + u"-"_s + QString::number(size.width());
            // Lets loading and layout settle, so the picture does not catch a half-drawn window.
            waitUntilQuiet();
            shots.ofWidget(*shell, stem + u"-annotations"_s);
            pane->selectTab(InspectorTab::AiThreads);
            waitForPostedEvents();
            shots.ofWidget(*shell, stem + u"-threads"_s);
            pane->selectTab(InspectorTab::Outline);
            runTask(pane->state().generateOutline());
            // An outline that has stopped generating may still be empty if it failed, so both
            // conditions are needed.
            ASSERT_TRUE(
                waitFor([&] { return !pane->state().generating() && !pane->state().outline().isEmpty(); }));
            pane->outlineTab()->outlineView()->renderNow();
            waitForPostedEvents();
            shots.ofWidget(*shell, stem + u"-outline"_s);
        }
    }
    // The style belongs to the application, which later tests in the same process share, so the
    // warm theme is put back.
    theme_.setTheme(PaperTheme::warmPaper);
    AppTheme::forPaperTheme(PaperTheme::warmPaper).applyTo(*qApp);
}

} // namespace
