/*
 * Checks the annotation records as plain values, with no database behind them: how enum names,
 * positions, messages and threads turn into text or JSON and back, and what a record derives from
 * its own fields. Inputs come from at() and message(), and a FakeClock supplies the time where a
 * stored message has no usable one. The reading tests draw a line between input that is missing or
 * unknown, which gets a default, and input of the wrong type, which throws. The copy tests fix
 * which fields stay when they are left out.
 */
#include "app/features/library/highlight.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// The default time of 1000 ms is for tests in which the time plays no part.
AiMessage message(AiRole role, const QString& content, qint64 ms = 1000)
{
    return {.role = role, .content = content, .at = at(ms)};
}

// Each case goes from text to enum and back to a name, so an unknown text shows which value it
// fell back to. Matching is exact: "Straight" comes back as "wavy".
TEST(AnnotationEnumsTest, NamesRoundTripAndUnknownTextsFallBack)
{
    struct Case {
        const char* text;
        QString read;
    };
    // The generic parameters let one lambda serve six unrelated pairs of functions. Each must stay
    // a single function, because an overloaded name could not be deduced here.
    const auto check = [](const std::vector<Case>& cases, auto read, auto name) {
        for (const Case& c : cases)
            EXPECT_EQ(name(read(QString::fromUtf8(c.text))), c.read) << "text: \"" << c.text << '"';
    };
    check({{"straight", u"straight"_s},
           {"wavy", u"wavy"_s},
           {"marker", u"marker"_s},
           {"", u"wavy"_s},
           {"Straight", u"wavy"_s},
           {"dotted", u"wavy"_s}},
          highlightTypeFromString, highlightTypeName);
    // The fallback ignores near misses: "BLUE" becomes red, not blue.
    check({{"red", u"red"_s},
           {"yellow", u"yellow"_s},
           {"green", u"green"_s},
           {"blue", u"blue"_s},
           {"purple", u"purple"_s},
           {"Purple", u"red"_s},
           {"BLUE", u"red"_s},
           {"", u"red"_s}},
          highlightColorFromString, highlightColorName);
    check({{"query", u"query"_s}, {"manual", u"manual"_s}, {"Query", u"manual"_s}, {"", u"manual"_s}},
          highlightOriginFromString, highlightOriginName);
    check({{"zh", u"zh"_s}, {"orig", u"orig"_s}, {"en", u"orig"_s}, {"", u"orig"_s}},
          highlightAnchorLangFromString, highlightAnchorLangName);
    // A "system" role is not kept apart; it reads as assistant and would be written back as such.
    check({{"user", u"user"_s},
           {"assistant", u"assistant"_s},
           {"system", u"assistant"_s},
           {"", u"assistant"_s}},
          aiRoleFromString, aiRoleName);
    // An unknown status counts as complete, so only the exact text "partial" marks a thread as
    // partial.
    check({{"partial", u"partial"_s},
           {"complete", u"complete"_s},
           {"done", u"complete"_s},
           {"", u"complete"_s}},
          aiThreadStatusFromString, aiThreadStatusName);
}

TEST(AnchorPositionTest, JsonFormAndTolerantReading)
{
    EXPECT_EQ(AnchorPosition({.block = 3, .offset = 7}).toJson().dump(), R"({"block":3,"offset":7})");

    struct Case {
        const char* json;
        AnchorPosition expected;
    };
    // Fractions are cut towards zero, so -1.5 gives -1 and not -2. A null counts as missing and
    // gives 0, while a negative number is kept and not raised to 0.
    for (const Case& c : std::vector<Case>{{"{}", {0, 0}},
                                           {R"({"block":2.9,"offset":-1.5})", {2, -1}},
                                           {R"({"block":4,"offset":12})", {4, 12}},
                                           {R"({"block":null})", {0, 0}},
                                           {R"({"block":-1})", {-1, 0}}}) {
        // Both parser types are tried because fromJson() has to accept the key-sorting json as
        // well as ordered_json.
        EXPECT_EQ(AnchorPosition::fromJson(nlohmann::json::parse(c.json)), c.expected) << c.json;
        EXPECT_EQ(AnchorPosition::fromJson(Json::parse(c.json)), c.expected) << c.json;
    }
    // A number written as text is not converted, and a boolean is not taken for 0 or 1. A root
    // that is not an object throws too, whereas an empty object gives {0, 0}.
    for (const char* bad : {R"({"block":"2"})", R"({"offset":true})", R"([1,2])"})
        EXPECT_THROW(AnchorPosition::fromJson(nlohmann::json::parse(bad)), AnnotationJsonError) << bad;

    EXPECT_EQ(AnchorPosition({1, 2}), AnchorPosition({1, 2}));
    EXPECT_NE(AnchorPosition({1, 2}), AnchorPosition({1, 3}));
}

TEST(AiMessageTest, JsonFormKeepsOrderAndWritesNonAsciiAsItIs)
{
    const QList<AiMessage> messages{message(AiRole::Assistant, u"这是\"解释\"\n"_s, 1700000000123),
                                    message(AiRole::User, u"再说说？"_s, 1700000000456)};
    // Sorted keys would put "at" first, so this text holds only while toJson() builds an ordered
    // object. Inside the raw string \" and \n are the escaped JSON characters, while the Chinese
    // text stays plain UTF-8.
    EXPECT_EQ(messages[0].toJson().dump(),
              R"({"role":"assistant","content":"这是\"解释\"\n","at":1700000000123})");
    EXPECT_EQ(aiMessagesToJson(messages),
              uR"([{"role":"assistant","content":"这是\"解释\"\n","at":1700000000123},)"
              uR"({"role":"user","content":"再说说？","at":1700000000456}])"_s);
    // No messages are stored as an empty array, not as an empty text.
    EXPECT_EQ(aiMessagesToJson({}), u"[]"_s);
}

TEST(AiMessageTest, ReadingFillsWhatIsMissing)
{
    // The checks against clock.now() below work because this clock stands still between the read
    // and the comparison.
    FakeClock clock;
    const auto read = [&clock](const char* json) {
        return AiMessage::fromJson(nlohmann::json::parse(json), clock);
    };

    const AiMessage sound = read(R"({"role":"user","content":"问","at":42})");
    EXPECT_EQ(sound.role, AiRole::User);
    EXPECT_EQ(sound.content, u"问"_s);
    EXPECT_EQ(sound.at, at(42));

    // Missing, unknown, wrongly cased and null roles all end as Assistant; only a role of another
    // type, such as 1, throws further down.
    for (const char* json :
         {R"({"content":"x"})", R"({"role":"system"})", R"({"role":"User"})", R"({"role":null})"})
        EXPECT_EQ(read(json).role, AiRole::Assistant) << json;
    // An empty QString equals a null one, so this holds for either.
    EXPECT_EQ(read(R"({"role":"user"})").content, QString());
    // An "at" that is not an integer is the time of reading.
    for (const char* json : {R"({"at":1.5})", R"({"at":"42"})", R"({})"})
        EXPECT_EQ(read(json).at, clock.now()) << json;
    // Role and content are strict about their type, unlike "at", where a text such as "42" is
    // replaced by the clock's time.
    for (const char* json : {R"({"role":1})", R"({"content":5})", R"({"content":["x"]})"})
        EXPECT_THROW(read(json), AnnotationJsonError) << json;
}

TEST(AiMessageTest, TheMessagesColumnIsReadWholeOrNotAtAll)
{
    FakeClock clock;
    struct Case {
        const char* column;
        std::vector<QString> contents;
    };
    // Text that does not parse, and roots that are not arrays, give an empty list without
    // throwing. The error that a single AiMessage::fromJson() raises must therefore be caught
    // inside aiMessagesFromJson().
    const std::vector<Case> cases{
        {"[]", {}},
        {"{}", {}},
        {"null", {}},
        {"", {}},
        {"[{\"role\":\"user\",", {}},
        {"not json", {}},
        {R"("text")", {}},
        // The second element's role is no text: nothing at all, not the sound first one.
        {R"([{"role":"assistant","content":"好","at":1},{"role":1,"content":"x","at":2}])", {}},
        {R"([{"role":"assistant","content":"好","at":1},{"content":7}])", {}},
        // Elements that are not objects are skipped.
        {R"([1,"x",null,{"role":"user","content":"问","at":5},[],{"content":"答","at":6}])",
         {u"问"_s, u"答"_s}},
    };
    for (const Case& c : cases) {
        const QList<AiMessage> messages = aiMessagesFromJson(QString::fromUtf8(c.column), clock);
        std::vector<QString> contents;
        for (const AiMessage& m : messages)
            contents.push_back(m.content);
        EXPECT_EQ(contents, c.contents) << "column: " << c.column;
    }

    // A message without a time gets the time of each reading.
    const QString column = uR"([{"role":"user","content":"问"}])"_s;
    const QDateTime first = aiMessagesFromJson(column, clock).front().at;
    // The clock moves between two reads of the same text, so the second time is 5 ms later. A
    // message stored without a time thus has no stable one until it is written back.
    clock.advance(std::chrono::milliseconds(5));
    EXPECT_EQ(aiMessagesFromJson(column, clock).front().at, first.addMSecs(5));

    // What is written reads back the same.
    const QList<AiMessage> written{message(AiRole::Assistant, u"答"_s, 7), message(AiRole::User, u"问"_s, 9)};
    const QList<AiMessage> back = aiMessagesFromJson(aiMessagesToJson(written), clock);
    // Stops the test on a shorter list, since the next lines index element 1.
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[1].role, AiRole::User);
    EXPECT_EQ(back[1].content, u"问"_s);
    EXPECT_EQ(back[1].at, at(9));
}

TEST(AiThreadTest, JsonFormWritesUpdatedAtAlwaysAndModelOnlyWhenKnown)
{
    AiThread thread{.id = u"ait-1"_s, .createdAt = at(1000), .status = AiThreadStatus::Partial};
    // The two unset fields differ: updatedAt is written as null, while the model key is absent
    // altogether.
    EXPECT_EQ(thread.toJson().dump(),
              R"({"id":"ait-1","createdAt":1000,"updatedAt":null,"status":"partial","messages":[]})");

    thread.updatedAt = at(2000);
    thread.model = u"gpt-x"_s;
    thread.status = AiThreadStatus::Complete;
    thread.messages = {message(AiRole::Assistant, u"答"_s, 1500)};
    EXPECT_EQ(thread.toJson().dump(),
              R"({"id":"ait-1","createdAt":1000,"updatedAt":2000,"model":"gpt-x",)"
              R"("status":"complete","messages":[{"role":"assistant","content":"答","at":1500}]})");
}

TEST(AiThreadTest, ExplanationIsTheFirstAssistantMessageThatIsNotBlank)
{
    AiThread thread{.id = u"ait-1"_s, .createdAt = at(1)};
    EXPECT_EQ(thread.explanation(), std::nullopt);
    // The search passes over the user message and the blank assistant one, then returns " 词 " with
    // its spaces: trimming decides only whether a message is blank.
    thread.messages = {message(AiRole::User, u"问"_s), message(AiRole::Assistant, u" \n\t "_s),
                       message(AiRole::Assistant, u" 词 "_s), message(AiRole::User, u"再问"_s),
                       message(AiRole::Assistant, u"后来"_s)};
    EXPECT_EQ(thread.explanation(), u" 词 "_s);
    // The count matches the two User messages, 问 and 再问, including the one ahead of the
    // explanation.
    EXPECT_EQ(thread.followUpCount(), 2);
}

TEST(AiThreadTest, CopyKeepsWhatIsNotGiven)
{
    const AiThread thread{.id = u"ait-1"_s,
                          .createdAt = at(1),
                          .updatedAt = at(2),
                          .model = u"m"_s,
                          .status = AiThreadStatus::Partial,
                          .messages = {message(AiRole::Assistant, u"a"_s)}};
    // The braces are an empty message list, not a request to keep the old one. Messages are always
    // replaced, while status, time and model stay when left out.
    const AiThread kept = thread.copyWith({});
    EXPECT_TRUE(kept.messages.isEmpty());
    EXPECT_EQ(kept.status, AiThreadStatus::Partial);
    EXPECT_EQ(kept.updatedAt, at(2));
    EXPECT_EQ(kept.model, u"m"_s);

    // A caller that wants to keep the messages has to hand them over again, as here.
    const AiThread changed = thread.copyWith(thread.messages, AiThreadStatus::Complete, at(3));
    EXPECT_EQ(changed.status, AiThreadStatus::Complete);
    EXPECT_EQ(changed.updatedAt, at(3));
    EXPECT_EQ(changed.id, u"ait-1"_s);
    EXPECT_EQ(changed.createdAt, at(1));
}

TEST(HighlightTest, DerivedValues)
{
    Highlight highlight{.id = u"hl-1"_s, .origin = HighlightOrigin::Query};
    EXPECT_EQ(highlight.note(), std::nullopt);
    EXPECT_EQ(highlight.latestThread(), std::nullopt);
    EXPECT_FALSE(highlight.hasExplanation());
    EXPECT_TRUE(highlight.isAiQueryTrace());

    // Threads do not turn a query trace into more; a thought does.
    highlight.aiThreads = {{.id = u"ait-1"_s, .createdAt = at(1)}, {.id = u"ait-2"_s, .createdAt = at(2)}};
    // These threads hold no messages, yet hasExplanation() is true: having a thread is enough,
    // whatever it contains.
    EXPECT_TRUE(highlight.hasExplanation());
    EXPECT_TRUE(highlight.isAiQueryTrace());
    EXPECT_EQ(highlight.latestThread()->id, u"ait-2"_s);
    highlight.notes = {{.id = u"note-1"_s, .content = u"先"_s}, {.id = u"note-2"_s, .content = u"后"_s}};
    EXPECT_FALSE(highlight.isAiQueryTrace());
    // note() gives the last thought in the list.
    EXPECT_EQ(highlight.note(), u"后"_s);

    // With the thoughts gone and the threads still there, the Manual origin alone now makes the
    // answer false.
    highlight.notes.clear();
    highlight.origin = HighlightOrigin::Manual;
    EXPECT_FALSE(highlight.isAiQueryTrace());
}

TEST(HighlightTest, CopiesReplaceOnlyWhatTheyAreGiven)
{
    const Highlight original{.id = u"hl-1"_s,
                             .articleId = u"a"_s,
                             .quote = u"引文"_s,
                             .startPos = {1, 2},
                             .endPos = {1, 9},
                             .type = HighlightType::Marker,
                             .color = HighlightColor::Green,
                             .percentage = 0.4,
                             .createdAt = at(10),
                             .updatedAt = at(20),
                             .notes = {{.id = u"note-1"_s, .content = u"想"_s, .createdAt = at(11)}},
                             .anchorLang = HighlightAnchorLang::Zh};

    const Highlight recoloured = original.copyWith({.color = HighlightColor::Blue});
    EXPECT_EQ(recoloured.color, HighlightColor::Blue);
    EXPECT_EQ(recoloured.type, HighlightType::Marker);
    EXPECT_EQ(recoloured.updatedAt, at(20)); // cannot be cleared by leaving it out
    EXPECT_EQ(recoloured.notes.size(), 1);
    EXPECT_EQ(recoloured.anchorLang, HighlightAnchorLang::Zh);
    EXPECT_EQ(recoloured.endPos, AnchorPosition({1, 9}));

    // An empty list that is given differs from a list left out: this one clears the notes, while
    // the recolouring above kept them.
    const Highlight emptied = original.copyWith({.updatedAt = at(30), .notes = QList<HighlightNote>{}});
    EXPECT_TRUE(emptied.notes.isEmpty());
    EXPECT_EQ(emptied.updatedAt, at(30));
    EXPECT_EQ(emptied.color, HighlightColor::Green);

    // A note's copy takes new content and a new time; its id and creation time cannot be changed
    // this way.
    const HighlightNote edited = original.notes.front().copyWith(u"改"_s, at(40));
    EXPECT_EQ(edited.id, u"note-1"_s);
    EXPECT_EQ(edited.content, u"改"_s);
    EXPECT_EQ(edited.createdAt, at(11));
    EXPECT_EQ(edited.updatedAt, at(40));
}

} // namespace
