// The note panel on its own: what it shows of a highlight's thoughts and AI threads, what it
// remembers across rebuilds, and what it reports.

#include "app/features/reader/notes/reader_note_panel.h"
#include "app/features/reader/notes/reader_note_panel_cards.h"
#include "app/features/reader/selection/highlight_style_strip.h"
#include "app/ui/app_toast.h"
#include "tests/support/fake_clock.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

AiMessage said(AiRole role, const QString& content)
{
    return AiMessage{.role = role, .content = content};
}

AiThread threadOf(const QString& id, QList<AiMessage> messages)
{
    // The time comes from the system clock, not from the fixture's fake one, so a check on a
    // thread's time can't build on this helper.
    return AiThread{.id = id, .createdAt = QDateTime::currentDateTime(), .messages = std::move(messages)};
}

// Keeps one panel in a shown host widget and records what it reports: style picks go to styles_ in
// order, and closes are counted.
class ReaderNotePanelTest : public ::testing::Test {
protected:
    ReaderNotePanelTest()
    {
        host_.resize(900, 700);
        host_.show();
    }

    ReaderNotePanel& open(const Highlight& highlight)
    {
        ReaderNotePanelActions actions;
        actions.updateStyle = [this](const QString& id, HighlightType type, HighlightColor color) {
            styles_.append({id, type, color});
        };
        actions.close = [this] {
            ++closes_;
        };
        // A second call replaces the panel, so references returned earlier, and cards taken from
        // them, are no longer valid.
        panel_ = std::make_unique<ReaderNotePanel>(std::move(actions), toast_, clock_, &host_);
        panel_->setGeometry(host_.rect());
        panel_->show();
        panel_->setState(highlight, ReaderOptions(), false);
        // Drains posted events first, so that deferred work such as layout is done before a test
        // reads texts or clicks on a child.
        waitForPostedEvents();
        return *panel_;
    }

    // Straight and Blue are the starting style that the strip test compares against. Notes and
    // threads are left for the tests to fill.
    static Highlight highlight(const QString& id = u"hl-1"_s)
    {
        Highlight made;
        made.id = id;
        made.quote = u"慢一点读"_s;
        made.type = HighlightType::Straight;
        made.color = HighlightColor::Blue;
        return made;
    }

    QString toastText() const
    {
        // The toast's message is read from its accessible name; an empty result stands for no
        // visible toast.
        QWidget* toast = toast_.visibleToast();
        return toast ? toast->accessibleName() : QString();
    }

    struct Style {
        QString id;
        HighlightType type;
        HighlightColor color;
    };

    // The order of these members matters. toast_ is built from clock_, and panel_ uses both and is
    // a child of host_, so it must be destroyed before them. Being declared later, it is; deleting
    // it first also takes it off the host's child list, so the host doesn't delete it again.
    FakeClock clock_;
    AppToast toast_{clock_};
    QWidget host_;
    std::unique_ptr<ReaderNotePanel> panel_;
    QList<Style> styles_;
    int closes_ = 0;
};

} // namespace

TEST(NotePanelThreads, FoldAfterOneMessageOr72Units)
{
    struct Case {
        QList<AiMessage> messages;
        bool folds;
    };
    // Length is counted in QString's UTF-16 units: 72 stay open and 73 fold. A second message
    // folds the thread whatever its length, as with the two one-character messages here, while a
    // thread without messages doesn't fold.
    const Case cases[] = {
        {{said(AiRole::Assistant, QString(72, u'释'))}, false},
        {{said(AiRole::Assistant, QString(73, u'释'))}, true},
        {{said(AiRole::Assistant, u"短"_s), said(AiRole::User, u"问"_s)}, true},
        {{}, false},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(threadFolds(threadOf(u"ait-1"_s, entry.messages)), entry.folds) << entry.messages.size();
}

TEST(NotePanelThreads, CopyMarksQuestionsAndSkipsABlankThread)
{
    // Messages are joined by line breaks, and only the user's get the question mark in front.
    EXPECT_EQ(
        threadCopyText(threadOf(u"a"_s, {said(AiRole::Assistant, u"解释"_s), said(AiRole::User, u"为何"_s),
                                         said(AiRole::Assistant, u"因为"_s)})),
        u"解释\n【问】为何\n因为"_s);
    EXPECT_EQ(threadCopyText(
                  threadOf(u"a"_s, {said(AiRole::Assistant, u"  "_s), said(AiRole::Assistant, u"\n"_s)})),
              QString());
    // A question leaves its mark even without content, so this thread does not count as blank,
    // unlike the two whitespace-only answers above.
    EXPECT_EQ(threadCopyText(threadOf(u"a"_s, {said(AiRole::User, QString())})), u"【问】"_s);
}

TEST_F(ReaderNotePanelTest, HeadersCountsAndTrailFollowTheThoughts)
{
    Highlight shown = highlight();
    ReaderNotePanel& panel = open(shown);
    EXPECT_EQ(panel.notesHeaderText(), u"想法 0"_s);
    EXPECT_EQ(panel.emptyHintText(), u"暂无想法，点上方「写想法」记下第一条思考"_s);
    EXPECT_TRUE(panel.threadsHeaderText().isEmpty());
    EXPECT_TRUE(panel.threadCards().isEmpty());

    shown.notes = {HighlightNote{.id = u"note-1"_s, .content = u"一"_s, .createdAt = clock_.now()}};
    // The texts are read straight after setState, without draining events, so they have to be up
    // to date when it returns.
    panel.setState(shown, ReaderOptions(), false);
    EXPECT_EQ(panel.notesHeaderText(), u"想法 1"_s);
    EXPECT_TRUE(panel.emptyHintText().isEmpty());

    // Created 30 hours ago but edited now. The card shows the time of the edit, so it reads as
    // "just now" like the first one, with the edited mark added.
    shown.notes.append(HighlightNote{.id = u"note-2"_s,
                                     .content = u"二"_s,
                                     .createdAt = clock_.now().addSecs(-3600 * 30),
                                     .updatedAt = clock_.now()});
    panel.setState(shown, ReaderOptions(), false);
    // The trail label joins the header only once there is a second thought; with one thought it
    // showed just the count.
    EXPECT_EQ(panel.notesHeaderText(), u"想法 2 · 思维轨迹"_s);
    ASSERT_EQ(panel.noteCards().size(), 2);
    EXPECT_EQ(panel.noteCards()[0]->timeText(), u"刚刚"_s);
    EXPECT_EQ(panel.noteCards()[1]->timeText(), u"刚刚 (已编辑)"_s);

    // Copy of a thought: as written; a blank one copies nothing.
    QApplication::clipboard()->setText(u"旧"_s);
    // The clipboard was filled with another text first, so a click that copied nothing would be
    // noticed.
    QTest::mouseClick(panel.noteCards()[1]->button(u"复制想法"_s), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), u"二"_s);
    EXPECT_EQ(toastText(), u"已复制想法"_s);
}

TEST_F(ReaderNotePanelTest, ThreadCardsShowFollowUpsFoldAndCopy)
{
    Highlight shown = highlight();
    // The first thread folds on both grounds, 73 units and more than one message. The second holds
    // only spaces, which tests the blank case in the same panel.
    shown.aiThreads = {
        threadOf(u"ait-1"_s, {said(AiRole::Assistant, QString(73, u'释')), said(AiRole::User, u"一问"_s),
                              said(AiRole::Assistant, u"一答"_s), said(AiRole::User, u"二问"_s)}),
        threadOf(u"ait-2"_s, {said(AiRole::Assistant, u"   "_s)}),
    };
    ReaderNotePanel& panel = open(shown);
    EXPECT_EQ(panel.threadsHeaderText(), u"释义 2 · AI 伴读留存"_s);
    ASSERT_EQ(panel.threadCards().size(), 2);
    ThreadCard* talk = panel.threadCards()[0];
    // Follow-ups are the user's messages: two of the four here. The blank thread has none and so
    // gets no such label.
    EXPECT_TRUE(talk->shownTexts().contains(u"追问 2"_s));
    EXPECT_TRUE(talk->shownTexts().contains(QString(73, u'释')));
    // Folding hides the later messages, while the first one's full text stays among the shown
    // texts.
    EXPECT_FALSE(talk->shownTexts().contains(u"问：一问"_s));
    ThreadCard* blank = panel.threadCards()[1];
    EXPECT_FALSE(blank->shownTexts().join(u'|').contains(u"追问"_s));
    EXPECT_EQ(blank->foldAction(), nullptr);

    ASSERT_NE(talk->foldAction(), nullptr);
    EXPECT_EQ(talk->foldAction()->label(), u"展开"_s);
    QTest::mouseClick(talk->foldAction(), Qt::LeftButton);
    waitForPostedEvents();
    // The card is fetched again because the panel may have rebuilt its cards after the click,
    // which would leave the earlier pointer dangling.
    talk = panel.threadCards()[0];
    EXPECT_EQ(talk->foldAction()->label(), u"收起"_s);
    EXPECT_TRUE(talk->shownTexts().contains(u"问：一问"_s));
    EXPECT_TRUE(talk->shownTexts().contains(u"一答"_s));

    QApplication::clipboard()->setText(u"旧"_s);
    // The blank thread is copied first: the toast from a successful copy would still be up and
    // spoil the check that this one shows none.
    QTest::mouseClick(panel.threadCards()[1]->action(u"复制"_s), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), u"旧"_s);
    EXPECT_TRUE(toastText().isEmpty());
    QTest::mouseClick(panel.threadCards()[0]->action(u"复制"_s), Qt::LeftButton);
    // The copied text marks questions with the bracketed form from threadCopyText, not with the
    // prefix the card displays.
    EXPECT_EQ(QApplication::clipboard()->text(), QString(73, u'释') + u"\n【问】一问\n一答\n【问】二问"_s);
    EXPECT_EQ(toastText(), u"已复制释义"_s);
}

TEST_F(ReaderNotePanelTest, StyleStripReportsPicksAndAnotherHighlightResetsWhatWasUnfolded)
{
    Highlight first = highlight();
    // Four lines are enough for the passage to get its expand arrow, and the two short messages
    // below make the thread foldable.
    first.quote = u"第一行\n第二行\n第三行\n第四行"_s;
    first.aiThreads = {threadOf(u"ait-1"_s, {said(AiRole::Assistant, u"短"_s), said(AiRole::User, u"问"_s)})};
    ReaderNotePanel& panel = open(first);
    EXPECT_EQ(panel.styleStrip(), nullptr);
    ASSERT_NE(panel.passageArrow(), nullptr);

    QTest::mouseClick(panel.toolAction(u"样式"_s), Qt::LeftButton);
    waitForPostedEvents();
    ASSERT_NE(panel.styleStrip(), nullptr);
    EXPECT_EQ(panel.toolAction(u"样式"_s)->color(), QColor::fromRgba(0xFFC33E2B));
    EXPECT_EQ(panel.styleStrip()->selectedColor(), HighlightColor::Blue);
    // A pick reports type and colour together, so choosing green also sends the unchanged
    // Straight.
    QTest::mouseClick(panel.styleStrip()->colorDot(HighlightColor::Green), Qt::LeftButton);
    waitForPostedEvents();
    ASSERT_EQ(styles_.size(), 1);
    EXPECT_EQ(styles_[0].type, HighlightType::Straight);
    EXPECT_EQ(styles_[0].color, HighlightColor::Green);
    EXPECT_EQ(panel.selectedColor(), HighlightColor::Green);
    QTest::mouseClick(panel.styleStrip()->typeButton(HighlightType::Wavy), Qt::LeftButton);
    waitForPostedEvents();
    ASSERT_EQ(styles_.size(), 2);
    EXPECT_EQ(styles_[1].type, HighlightType::Wavy);
    // The test has not handed the panel a highlight with the new colour, so Green here shows that
    // the panel remembers the earlier pick itself. Falling back to the highlight's Blue would undo
    // that pick when the type changes.
    EXPECT_EQ(styles_[1].color, HighlightColor::Green);

    QTest::mouseClick(panel.passageArrow(), Qt::LeftButton);
    waitForPostedEvents();
    EXPECT_TRUE(panel.passageExpanded());
    QTest::mouseClick(panel.threadCards()[0]->foldAction(), Qt::LeftButton);
    waitForPostedEvents();
    EXPECT_EQ(panel.threadCards()[0]->foldAction()->label(), u"收起"_s);

    // The same highlight again keeps all that; another one starts afresh.
    panel.setState(first, ReaderOptions(), false);
    EXPECT_NE(panel.styleStrip(), nullptr);
    Highlight second = first;
    second.id = u"hl-2"_s;
    second.color = HighlightColor::Yellow;
    // Passage and thread are copied from the first highlight, thread id included, so the fresh
    // start can't come from new content. What was unfolded must be forgotten when the highlight
    // changes, even if a thread id occurs in both.
    panel.setState(second, ReaderOptions(), false);
    EXPECT_EQ(panel.styleStrip(), nullptr);
    EXPECT_FALSE(panel.passageExpanded());
    EXPECT_EQ(panel.threadCards()[0]->foldAction()->label(), u"展开"_s);
    EXPECT_EQ(panel.selectedColor(), HighlightColor::Yellow);
}
