// The page's messages as the reader receives them: validation, defaults, log texts, engagement.

#include "app/core/platform/reader_webview_adapter.h"
#include "app/features/reader/reader_page_messages.h"
#include "tests/app/features/library/library_test_support.h"
#include "tests/support/qt_printers.h"

#include <QMutex>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// Guards consoleLines, since Qt may call a message handler from whichever thread writes the
// message.
QMutex consoleMutex;
QStringList consoleLines;

// Qt takes a plain function pointer as its handler, which can't carry a fixture along; that is why
// the lines are kept in a global list.
void captureConsole(QtMsgType, const QMessageLogContext&, const QString& message)
{
    QMutexLocker lock(&consoleMutex);
    consoleLines << message;
}

// Writes down every call the dispatcher makes, one line each, and keeps the typed values.
class RecordingListener : public ReaderPageListener {
public:
    // Lines in the order of the calls, with simple arguments written into the text. Larger
    // messages are copied into the fields below, so a test can read them after dispatch has
    // returned; each new message of a kind overwrites the last.
    QStringList calls;
    ReaderSelectionMessage selection;
    ReaderSelectionRectMessage selectionRect;
    ReaderNoteCardTap noteCard;
    ReaderSearchState search;
    ReaderImageTap image;
    // Makes onTap throw before it writes its line, so a failed tap leaves no trace in calls.
    bool throwOnTap = false;

    void onPageReady() override { calls << u"ready"_s; }
    void onScrollDelta(double delta, double scrollY) override
    {
        calls << u"scrollDelta %1 %2"_s.arg(delta).arg(scrollY);
    }
    void onTap() override
    {
        if (throwOnTap)
            throw std::runtime_error("tap handler broke");
        calls << u"tap"_s;
    }
    void onSelection(const ReaderSelectionMessage& message) override
    {
        selection = message;
        calls << u"selection"_s;
    }
    void onSelectionRect(const ReaderSelectionRectMessage& message) override
    {
        selectionRect = message;
        calls << u"selectionRect"_s;
    }
    void onHighlightClicked(const QString& id) override { calls << u"highlightClicked "_s + id; }
    void onNoteCardTapped(const ReaderNoteCardTap& tap) override
    {
        noteCard = tap;
        calls << u"noteCardTapped"_s;
    }
    void onProgress(double percent) override { calls << u"progress %1"_s.arg(percent); }
    void onSearchState(const ReaderSearchState& state) override
    {
        search = state;
        calls << u"searchState"_s;
    }
    void onImageTap(const ReaderImageTap& tap) override
    {
        image = tap;
        calls << u"imageTap"_s;
    }
    void onOpenAiOutline() override { calls << u"openAiOutline"_s; }
    void onTranslateTap() override { calls << u"translateTap"_s; }
    void onTitleLongPress() override { calls << u"titleLongPress"_s; }
    void onOpenOriginal() override { calls << u"openOriginal"_s; }
    void onRecapture() override { calls << u"recapture"_s; }
};

// Feeds raw message texts to a real dispatcher and looks at three results: the calls on listener_,
// the records of the log and the lines on the console.
class ReaderMessagesTest : public ::testing::Test, protected LoggedTest {
protected:
    void SetUp() override
    {
        startLog(clock_);
        {
            QMutexLocker lock(&consoleMutex);
            // The list is global and outlives each fixture, so lines of an earlier test have to go
            // before the handler is installed.
            consoleLines.clear();
        }
        previousHandler_ = qInstallMessageHandler(captureConsole);
    }

    void TearDown() override
    {
        // Without this the handler would stay in place for the tests that follow and swallow their
        // output.
        qInstallMessageHandler(previousHandler_);
        // The log is shared by the process and was started with this fixture's clock_, so it goes
        // back to the system clock before clock_ is destroyed.
        UnifiedLog::resetForTesting(Clock::system());
    }

    ReaderEngagementSignal dispatch(const QString& text) { return dispatcher_.dispatch(text); }

    static QStringList console()
    {
        QMutexLocker lock(&consoleMutex);
        return consoleLines;
    }

    // Every record of the log but the start-up lines: what the messages caused.
    static std::vector<std::string> logged()
    {
        std::vector<std::string> found;
        for (const auto& record : records()) {
            const std::string tag = record.value("tag", "");
            // Builds lines such as "warn/Reader: unknown bridge message type=dance". Records with
            // other tags are left out, so the tests can compare the whole list exactly.
            if (tag == "Reader" || tag == "ReaderJS")
                found.push_back(record.value("level", "") + "/" + tag + ": " + record.value("message", ""));
        }
        return found;
    }

    TempHome home_;
    FakeClock clock_;
    // Declared before dispatcher_, which is built with it and calls it; the order of members sets
    // the order of construction.
    RecordingListener listener_;
    // The callback supplies the article id that script errors are logged with, as in
    // "article=a-17".
    ReaderMessageDispatcher dispatcher_{listener_, [] {
                                            return u"a-17"_s;
                                        }};
    QtMessageHandler previousHandler_ = nullptr;
};

TEST_F(ReaderMessagesTest, MessagesThatAreNotObjectsOrHaveWrongKindsOnlyWarn)
{
    // The first three texts are not JSON objects; the others are objects with a member of the
    // wrong kind. The checks on warnings[0] and warnings[4] below depend on this order.
    const QStringList bad{
        u"[1, 2, 3]"_s,
        u"not json at all"_s,
        u"\"ready\""_s,
        u"{\"type\": 5}"_s,
        u"{\"type\": \"scrollDelta\", \"delta\": \"12\"}"_s,
        u"{\"type\": \"progress\", \"percent\": true}"_s,
        u"{\"type\": \"selection\", \"text\": \"a\", \"rect\": [0, 0, 10, 10]}"_s,
        u"{\"type\": \"selection\", \"text\": 7}"_s,
        u"{\"type\": \"selection\", \"text\": \"a\", \"startPos\": {\"block\": \"2\"}}"_s,
        u"{\"type\": \"selectionRect\", \"exists\": true, \"rect\": {\"left\": \"1\"}}"_s,
        u"{\"type\": \"imageTap\", \"src\": \"a.jpg\", \"images\": \"a.jpg\"}"_s,
        u"{\"type\": \"noteCardTapped\", \"kind\": 3}"_s,
        u"{\"type\": \"highlightClicked\", \"id\": {\"x\": 1}}"_s,
        u"{\"type\": \"searchState\", \"total\": \"2\"}"_s,
        u"{\"type\": \"log\", \"tag\": 1, \"message\": \"m\"}"_s,
    };
    for (const QString& text : bad) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(dispatch(text), ReaderEngagementSignal::None);
    }
    // A wrong member stops the message before its handler is called, so the listener never sees
    // one that is half valid.
    EXPECT_THAT(listener_.calls, IsEmpty());
    const std::vector<std::string> warnings = logged();
    // One warning for each bad message, no more and no fewer.
    ASSERT_EQ(warnings.size(), std::size_t(bad.size()));
    for (const std::string& warning : warnings)
        EXPECT_THAT(warning, StartsWith("warn/Reader: parse bridge message failed: "));
    EXPECT_THAT(warnings[0], HasSubstr("not a JSON object"));
    EXPECT_THAT(warnings[4], HasSubstr("\"delta\""));
}

TEST_F(ReaderMessagesTest, UnknownTypesWarnAndListenTypesStaySilent)
{
    EXPECT_EQ(dispatch(u"{\"type\": \"dance\"}"_s), ReaderEngagementSignal::None);
    // A message without a type is handled as an unknown one and logged with the type "null".
    EXPECT_EQ(dispatch(u"{\"kind\": \"no type\"}"_s), ReaderEngagementSignal::None);
    // These types are known but have no handler here, so they must leave no call, no warning and
    // no console line, unlike a type nobody knows.
    for (const QString& type :
         {u"speakBlocks"_s, u"speakPosition"_s, u"speakTap"_s, u"speakUserScroll"_s, u"toggleListen"_s})
        EXPECT_EQ(dispatch(u"{\"type\": \""_s + type + u"\", \"x\": 1}"_s), ReaderEngagementSignal::None);

    EXPECT_THAT(listener_.calls, IsEmpty());
    EXPECT_THAT(logged(), ElementsAre("warn/Reader: unknown bridge message type=dance",
                                      "warn/Reader: unknown bridge message type=null"));
    for (const QString& line : console())
        EXPECT_FALSE(line.contains(u"speak"_s) || line.contains(u"toggleListen"_s)) << line.toStdString();
}

TEST_F(ReaderMessagesTest, EachTypeReachesItsHandlerAndEngagesAsTheReaderCounts)
{
    // An empty call means that no listener method may run for the message.
    struct Case {
        QString message;
        QString call;
        ReaderEngagementSignal signal;
    };
    using S = ReaderEngagementSignal;
    // The table also fixes the defaults: scrollDelta without numbers gives 0 and 0, a null percent
    // gives 0, a percent of 1.7 is cut to 1, and a null id becomes an empty text. Scrolling has a
    // signal of its own, while messages such as progress and selectionRect do not engage.
    const std::vector<Case> cases{
        {u"{\"type\": \"ready\"}"_s, u"ready"_s, S::None},
        {u"{\"type\": \"scrollDelta\", \"delta\": 12.5, \"scrollY\": 300}"_s, u"scrollDelta 12.5 300"_s,
         S::Scroll},
        {u"{\"type\": \"scrollDelta\"}"_s, u"scrollDelta 0 0"_s, S::Scroll},
        {u"{\"type\": \"tap\", \"action\": \"toggleChrome\"}"_s, u"tap"_s, S::Interact},
        {u"{\"type\": \"tap\"}"_s, u"tap"_s, S::Interact},
        {u"{\"type\": \"selection\", \"text\": \"x\"}"_s, u"selection"_s, S::Interact},
        {u"{\"type\": \"selectionRect\", \"exists\": true}"_s, u"selectionRect"_s, S::None},
        {u"{\"type\": \"highlightClicked\", \"id\": \"hl-1\"}"_s, u"highlightClicked hl-1"_s, S::Interact},
        {u"{\"type\": \"highlightClicked\", \"id\": null}"_s, u"highlightClicked "_s, S::Interact},
        {u"{\"type\": \"noteCardTapped\"}"_s, u"noteCardTapped"_s, S::Interact},
        {u"{\"type\": \"progress\", \"percent\": 0.42}"_s, u"progress 0.42"_s, S::None},
        {u"{\"type\": \"progress\", \"percent\": null}"_s, u"progress 0"_s, S::None},
        {u"{\"type\": \"progress\", \"percent\": 1.7}"_s, u"progress 1"_s, S::None},
        {u"{\"type\": \"searchState\"}"_s, u"searchState"_s, S::None},
        {u"{\"type\": \"imageTap\", \"src\": \"a.jpg\"}"_s, u"imageTap"_s, S::Interact},
        {u"{\"type\": \"openAiOutline\"}"_s, u"openAiOutline"_s, S::Interact},
        {u"{\"type\": \"translateTap\"}"_s, u"translateTap"_s, S::Interact},
        {u"{\"type\": \"titleLongPress\"}"_s, u"titleLongPress"_s, S::None},
        {u"{\"type\": \"openOriginal\"}"_s, u"openOriginal"_s, S::None},
        {u"{\"type\": \"recapture\"}"_s, u"recapture"_s, S::None},
        {u"{\"type\": \"log\", \"message\": \"hi\"}"_s, QString(), S::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Emptied for each case, so ElementsAre sees the calls of this message alone.
        listener_.calls.clear();
        EXPECT_EQ(dispatch(c.message), c.signal);
        if (c.call.isEmpty())
            EXPECT_THAT(listener_.calls, IsEmpty());
        else
            EXPECT_THAT(listener_.calls, ElementsAre(c.call));
    }
    // Covers the whole table: "ready" is the one message that leaves a record, and "log" leaves
    // none.
    EXPECT_THAT(logged(), ElementsAre("info/Reader: article kernel ready"));
}

TEST_F(ReaderMessagesTest, LogPrintsToTheConsoleOnlyAndScriptErrorsNameTheArticle)
{
    // Without a tag the line gets "ArticleJS". The next message has a tag but no text and still
    // prints, as "[Fonts] " with nothing after the space.
    dispatch(u"{\"type\": \"log\", \"message\": \"loaded in 12 ms\"}"_s);
    dispatch(u"{\"type\": \"log\", \"tag\": \"Fonts\"}"_s);
    dispatch(u"{\"type\": \"jsError\", \"message\": \"x is not defined\", \"line\": 40, \"col\": 9}"_s);
    dispatch(u"{\"type\": \"jsError\", \"reason\": \"promise broke\"}"_s);
    dispatch(u"{\"type\": \"jsError\", \"message\": null, \"reason\": \"both\", \"line\": 3.0}"_s);

    EXPECT_THAT(console(), ::testing::Contains(u"[ArticleJS] loaded in 12 ms"_s));
    EXPECT_THAT(console(), ::testing::Contains(u"[Fonts] "_s));
    EXPECT_THAT(logged(), ElementsAre("error/ReaderJS: article=a-17 x is not defined (line 40:9)",
                                      "error/ReaderJS: article=a-17 promise broke (line 0:0)",
                                      "error/ReaderJS: article=a-17 both (line 3:0)"));
}

TEST_F(ReaderMessagesTest, SelectionFillsItsPointsFromTheRectangleWhenTheirMembersAreMissing)
{
    // The empty startPoint takes x from the rectangle's left, 10, and y from its bottom edge, 100
    // + 48 = 148. The endPoint keeps its own x and lineHeight and takes only y from the rectangle.
    // The offset 4.9 is cut to 4.
    dispatch(uR"({"type": "selection", "text": "  passage ", "prefix": "before", "suffix": "after",
                  "rect": {"left": 10, "top": 100, "width": 200, "height": 48},
                  "startPoint": {}, "endPoint": {"x": 150, "lineHeight": 30},
                  "startPos": {"block": 3, "offset": 4.9}, "endPos": {"block": 5, "offset": 2}})"_s);
    // Refers to the listener's field, not to a copy. The next dispatch overwrites it, so
    // everything about this message has to be checked before then.
    const ReaderSelectionMessage& full = listener_.selection;
    EXPECT_EQ(full.text, u"  passage "_s);
    EXPECT_EQ(full.prefix, u"before"_s);
    EXPECT_EQ(full.suffix, u"after"_s);
    ASSERT_TRUE(full.rect);
    EXPECT_EQ(full.rect->left, 10);
    EXPECT_EQ(full.rect->height, 48);
    ASSERT_TRUE(full.startPoint && full.endPoint);
    EXPECT_EQ(full.startPoint->x, 10);
    EXPECT_EQ(full.startPoint->y, 148);
    EXPECT_EQ(full.startPoint->lineHeight, 24);
    EXPECT_EQ(full.endPoint->x, 150);
    EXPECT_EQ(full.endPoint->y, 148);
    EXPECT_EQ(full.endPoint->lineHeight, 30);
    EXPECT_EQ(full.startPos, (AnchorPosition{3, 4}));
    EXPECT_EQ(full.endPos, (AnchorPosition{5, 2}));

    // A null point is the same as none and is not filled from the rectangle, while an empty object
    // is. Missing sides of the rectangle become 0, and missing positions become block -1 with
    // offset 0.
    dispatch(
        u"{\"type\": \"selection\", \"text\": \"bare\", \"rect\": {\"width\": 5}, \"endPoint\": null}"_s);
    const ReaderSelectionMessage& bare = listener_.selection;
    ASSERT_TRUE(bare.rect);
    EXPECT_EQ(bare.rect->left, 0);
    EXPECT_EQ(bare.rect->width, 5);
    EXPECT_FALSE(bare.startPoint);
    EXPECT_FALSE(bare.endPoint);
    EXPECT_EQ(bare.startPos, (AnchorPosition{-1, 0}));
    EXPECT_EQ(bare.endPos, (AnchorPosition{-1, 0}));
    EXPECT_TRUE(bare.prefix.isEmpty());

    dispatch(u"{\"type\": \"selection\", \"text\": \"no rect\"}"_s);
    EXPECT_FALSE(listener_.selection.rect);
}

TEST_F(ReaderMessagesTest, SelectionRectKeepsWhatThePageLeftOutAndCountsOnlyATrueExists)
{
    // Only the JSON value true counts. The text "true" and the number 1 are read as false and,
    // unlike wrong kinds elsewhere, do not discard the message.
    dispatch(u"{\"type\": \"selectionRect\", \"exists\": \"true\", \"visible\": 1}"_s);
    EXPECT_FALSE(listener_.selectionRect.exists);
    EXPECT_FALSE(listener_.selectionRect.visible);
    EXPECT_FALSE(listener_.selectionRect.rect);

    dispatch(uR"({"type": "selectionRect", "exists": true, "visible": true,
                  "rect": {"top": 40, "height": 20}, "startPoint": {"y": 60}})"_s);
    const ReaderSelectionRectMessage& answer = listener_.selectionRect;
    EXPECT_TRUE(answer.exists);
    EXPECT_TRUE(answer.visible);
    ASSERT_TRUE(answer.rect);
    // The answer holds only top and height, so over() takes the rest from the earlier rectangle:
    // left 5 and width 120 are carried over, while top 40 and height 20 replace 300 and 24.
    const ReaderPageRect moved = answer.rect->over({5, 300, 120, 24});
    EXPECT_EQ(moved.left, 5);
    EXPECT_EQ(moved.top, 40);
    EXPECT_EQ(moved.width, 120);
    EXPECT_EQ(moved.height, 20);
    ASSERT_TRUE(answer.startPoint);
    // The page sent only y, 60, so x comes from the left side of the merged rectangle, 5. The end
    // point was not sent at all and stays absent.
    const ReaderPagePoint start = answer.startPoint->asStartOf(moved);
    EXPECT_EQ(start.x, 5);
    EXPECT_EQ(start.y, 60);
    EXPECT_FALSE(answer.endPoint);
}

TEST_F(ReaderMessagesTest, CardsSearchAndImagesTakeTheirDefaultsAndConversions)
{
    // A card that names neither kind nor zone counts as a tap on the body of a highlight, and a
    // null noteId becomes an empty text.
    dispatch(u"{\"type\": \"noteCardTapped\", \"highlightId\": \"hl-2\", \"noteId\": null}"_s);
    EXPECT_EQ(listener_.noteCard.kind, u"highlight"_s);
    EXPECT_EQ(listener_.noteCard.zone, u"body"_s);
    EXPECT_EQ(listener_.noteCard.highlightId, u"hl-2"_s);
    EXPECT_TRUE(listener_.noteCard.noteId.isEmpty());
    dispatch(
        u"{\"type\": \"noteCardTapped\", \"kind\": \"article\", \"zone\": \"delete\", \"noteId\": \"anote-1\"}"_s);
    EXPECT_EQ(listener_.noteCard.kind, u"article"_s);
    EXPECT_EQ(listener_.noteCard.zone, u"delete"_s);
    EXPECT_EQ(listener_.noteCard.noteId, u"anote-1"_s);

    // Fractions are cut, so a total of 2.7 becomes 2. The text "true" does not count as truncated.
    dispatch(u"{\"type\": \"searchState\", \"total\": 2.7, \"current\": 1, \"truncated\": \"true\"}"_s);
    EXPECT_EQ(listener_.search.total, 2);
    EXPECT_EQ(listener_.search.current, 1);
    EXPECT_FALSE(listener_.search.truncated);
    // A total of 1e12 does not fit an int and is held at the largest one instead of wrapping
    // round. Cutting goes towards zero, so -3.9 becomes -3 and not -4.
    dispatch(u"{\"type\": \"searchState\", \"total\": 1e12, \"current\": -3.9, \"truncated\": true}"_s);
    EXPECT_EQ(listener_.search.total, std::numeric_limits<int>::max());
    EXPECT_EQ(listener_.search.current, -3);
    EXPECT_TRUE(listener_.search.truncated);

    dispatch(u"{\"type\": \"imageTap\", \"src\": \"images/1.jpg\"}"_s);
    EXPECT_EQ(listener_.image.src, u"images/1.jpg"_s);
    EXPECT_THAT(listener_.image.images, IsEmpty());
    // An index of -1 means that the page gave none, which keeps it apart from 0, the first image.
    EXPECT_EQ(listener_.image.index, -1);
    // List entries that are not texts are turned into text and kept, so the entries after them
    // keep their places and index still points at the right one.
    dispatch(u"{\"type\": \"imageTap\", \"images\": [\"a.png\", 3, 2.5, null, true], \"index\": 1.8}"_s);
    EXPECT_TRUE(listener_.image.src.isEmpty());
    EXPECT_THAT(listener_.image.images, ElementsAre(u"a.png"_s, u"3"_s, u"2.5"_s, u"null"_s, u"true"_s));
    EXPECT_EQ(listener_.image.index, 1);
}

TEST_F(ReaderMessagesTest, AHandlerThatThrowsIsLoggedLikeABadMessageAndDoesNotEngage)
{
    listener_.throwOnTap = true;
    // A tap otherwise gives Interact. The exception is caught inside dispatch, so it doesn't reach
    // the caller, and the signal falls back to None.
    EXPECT_EQ(dispatch(u"{\"type\": \"tap\"}"_s), ReaderEngagementSignal::None);
    EXPECT_THAT(logged(), ElementsAre("warn/Reader: parse bridge message failed: tap handler broke"));
}

TEST(ReaderScriptCallTest, WritesEveryArgumentAsJsonThatNoTextCanBreakOutOf)
{
    // The last two byte groups are U+2028 and U+2029 in UTF-8. JSON allows them raw in a string,
    // but older JavaScript takes them as line ends, so they must come out as escapes. "</script>"
    // gets a backslash because it would end a script element in HTML; "\/" still reads as a plain
    // slash.
    const nlohmann::ordered_json tricky =
        std::string("say \"hi\" \\ </script> \xE2\x80\xA8 \xE2\x80\xA9 end");
    const QString call = readerScriptCall(u"readerSearch.set", nlohmann::ordered_json::array({tricky}));
    EXPECT_EQ(call, uR"(window.readerSearch.set("say \"hi\" \\ <\/script> \u2028 \u2029 end");)"_s);
    EXPECT_FALSE(call.contains(QChar(0x2028)));

    // Members keep the order they were written in, also inside lists.
    nlohmann::ordered_json position;
    // The offset is written first on purpose: a type that sorts its members would put block in
    // front, and the expected text below would not match.
    position["offset"] = 12;
    position["block"] = 3;
    // Arguments are joined with a comma and a space, while objects and lists inside them are
    // written without spaces. A null pointer becomes null.
    const QString several = readerScriptCall(
        u"addHighlight", nlohmann::ordered_json::array({"hl-1", "wavy", position, nullptr, 0.5, true,
                                                        nlohmann::ordered_json::array({position})}));
    EXPECT_EQ(several, uR"(window.addHighlight("hl-1", "wavy", {"offset":12,"block":3}, null, 0.5, true, )"
                       uR"([{"offset":12,"block":3}]);)"_s);
    // An empty list still gives a call, with empty brackets.
    EXPECT_EQ(readerScriptCall(u"clearSelection", nlohmann::ordered_json::array()),
              u"window.clearSelection();"_s);
}

TEST(ReaderScriptCallTest, RefusesNamesThatAreNotPlainDottedNames)
{
    // The name goes into the script as it is, without quoting, so its form has to be checked.
    // These cases cover an empty name, a dot at either end, characters other than those of a name,
    // and a part that starts with a digit, as in "x.2y".
    for (const QString& name :
         {u""_s, u"a;alert(1)"_s, u"readerSearch."_s, u".set"_s, u"a b"_s, u"1abc"_s, u"x.2y"_s, u"f()"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_THROW(readerScriptCall(name, nlohmann::ordered_json::array()), std::invalid_argument);
    }
    // The name is fine here; the call is refused because the arguments must be a list, even when
    // the object is empty.
    EXPECT_THROW(readerScriptCall(u"loadArticle", nlohmann::ordered_json::object()), std::invalid_argument);
}

} // namespace
