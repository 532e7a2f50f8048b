// The pure parts of the chat client: addresses, request bodies, event parsing, suggestions,
// the request messages and the presets.

#include "app/features/ai/ai_prompts.h"
#include "app/features/ai/ai_provider_preset.h"
#include "app/features/ai/ai_service.h"
#include "app/features/ai/ai_sse.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Pins how a typed address becomes the one requests go to. It is trimmed and loses one trailing
// slash. OpenAI then gets "/chat/completions" with no version added, whereas Anthropic gets
// "/v1/messages", or just "/messages" behind an existing "/v1". An address that already ends in
// the protocol's own path is kept.
TEST(AiWire, EndpointsForRootsV1AndFullAddresses)
{
    struct Case {
        QString baseUrl;
        AiProtocol protocol;
        QString endpoint;
    };
    const Case cases[] = {
        {u"https://api.x.com"_s, AiProtocol::openaiCompatible, u"https://api.x.com/chat/completions"_s},
        {u"https://api.x.com/v1"_s, AiProtocol::openaiCompatible, u"https://api.x.com/v1/chat/completions"_s},
        {u" https://api.x.com/v1/ "_s, AiProtocol::openaiCompatible,
         u"https://api.x.com/v1/chat/completions"_s},
        {u"https://api.x.com/v1/"_s, AiProtocol::anthropic, u"https://api.x.com/v1/messages"_s},
        {u"https://api.x.com"_s, AiProtocol::anthropic, u"https://api.x.com/v1/messages"_s},
        {u"https://api.x.com/v1/messages"_s, AiProtocol::anthropic, u"https://api.x.com/v1/messages"_s},
        {u"https://api.x.com/v1/chat/completions"_s, AiProtocol::openaiCompatible,
         u"https://api.x.com/v1/chat/completions"_s},
        // Only one slash goes.
        {u"https://x//"_s, AiProtocol::openaiCompatible, u"https://x//chat/completions"_s},
        {u"https://x//"_s, AiProtocol::anthropic, u"https://x//v1/messages"_s},
        // An OpenAI-style endpoint is no Anthropic endpoint.
        {u"https://api.x.com/v1/chat/completions"_s, AiProtocol::anthropic,
         u"https://api.x.com/v1/chat/completions/v1/messages"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AiService::normalizeEndpoint(c.baseUrl, c.protocol), c.endpoint) << c.baseUrl.toStdString();
}

// Bodies are compared as dumped text, so a changed key order fails here even though the JSON would
// mean the same.
TEST(AiWire, BodiesKeepTheirKeyOrderAndOptionalKeys)
{
    // System texts stand at the start, in the middle and at the end, one padded and one blank, to
    // show how differently the two builders treat them.
    const AiChatMessages messages{{u"system"_s, u" 甲 "_s},
                                  {u"user"_s, u"问"_s},
                                  {u"system"_s, u"  \n "_s},
                                  {u"assistant"_s, u"答"_s},
                                  {u"system"_s, u"乙"_s}};
    // The OpenAI form passes all five messages on in place and untrimmed, even the blank one.
    // Temperature and max_tokens were not given, so their keys are left out.
    EXPECT_EQ(AiService::buildOpenAiBody(messages, u"m"_s).dump(),
              R"({"model":"m","messages":[{"role":"system","content":" 甲 "},{"role":"user","content":"问"},)"
              R"({"role":"system","content":"  \n "},{"role":"assistant","content":"答"},)"
              R"({"role":"system","content":"乙"}],"stream":true})");
    // The arguments after the model are token limit, streaming and temperature. The limit comes
    // first in the call but is written last.
    EXPECT_EQ(
        AiService::buildOpenAiBody({{u"user"_s, u"Hi"_s}}, u"m"_s, 5, false, 0.3).dump(),
        R"({"model":"m","messages":[{"role":"user","content":"Hi"}],"stream":false,"temperature":0.3,"max_tokens":5})");
    // The system texts join with a blank line; a blank one is dropped.
    EXPECT_EQ(AiService::buildAnthropicBody(messages, u"c"_s, std::nullopt, true, 0.2).dump(),
              R"({"model":"c","max_tokens":8192,"stream":true,"temperature":0.2,"system":"甲\n\n乙",)"
              R"("messages":[{"role":"user","content":"问"},{"role":"assistant","content":"答"}]})");
    // With nothing but a blank system text the "system" key disappears, and the given limit of 8
    // replaces the default of 8192.
    EXPECT_EQ(
        AiService::buildAnthropicBody({{u"system"_s, u" "_s}, {u"user"_s, u"Hi"_s}}, u"c"_s, 8, false).dump(),
        R"({"model":"c","max_tokens":8,"stream":false,"messages":[{"role":"user","content":"Hi"}]})");
}

// Checks the parsers on the data of a single event, without the lines around it. An empty expected
// event means the data is valid but has nothing to pass on, as with a ping or a delta that only
// names the role.
TEST(AiWire, EventDataOfBothProtocols)
{
    struct Case {
        const char* name;
        AiProtocol protocol;
        QString data;
        AiSseEvent event;
    };
    const AiProtocol openai = AiProtocol::openaiCompatible;
    const AiProtocol anthropic = AiProtocol::anthropic;
    // An Anthropic error without a usable message, missing or null, hands over the whole data as
    // its error text, so an error is not mistaken for an event to skip.
    const Case cases[] = {
        {"openai piece", openai, uR"({"choices":[{"delta":{"content":"你好"}}]})"_s, {.piece = u"你好"_s}},
        {"openai done", openai, u"[DONE]"_s, {.end = true}},
        {"openai empty content", openai, uR"({"choices":[{"delta":{"content":""}}]})"_s, {}},
        {"openai role only", openai, uR"({"choices":[{"delta":{"role":"assistant"}}]})"_s, {}},
        {"openai no choices", openai, uR"({"choices":[]})"_s, {}},
        {"openai content not text", openai, uR"({"choices":[{"delta":{"content":3}}]})"_s, {}},
        {"openai error object skipped", openai, uR"({"error":{"message":"x"}})"_s, {}},
        {"openai not an object", openai, u"[1,2]"_s, {}},
        {"anthropic piece",
         anthropic,
         uR"({"type":"content_block_delta","delta":{"type":"text_delta","text":"块"}})"_s,
         {.piece = u"块"_s}},
        {"anthropic other delta",
         anthropic,
         uR"({"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{"}})"_s,
         {}},
        {"anthropic stop", anthropic, uR"({"type":"message_stop"})"_s, {.end = true}},
        {"anthropic ping", anthropic, uR"({"type":"ping"})"_s, {}},
        {"anthropic error message",
         anthropic,
         uR"({"type":"error","error":{"type":"overloaded_error","message":"忙"}})"_s,
         {.error = u"忙"_s}},
        {"anthropic error without message",
         anthropic,
         uR"({"type":"error","error":{"type":"overloaded_error"}})"_s,
         {.error = uR"({"type":"error","error":{"type":"overloaded_error"}})"_s}},
        {"anthropic error null message",
         anthropic,
         uR"({"type":"error","error":{"message":null}})"_s,
         {.error = uR"({"type":"error","error":{"message":null}})"_s}},
    };
    for (const Case& c : cases) {
        const AiSseEvent event =
            c.protocol == anthropic ? parseAnthropicSseData(c.data) : parseOpenAiSseData(c.data);
        EXPECT_EQ(event, c.event) << c.name;
    }
    // Broken JSON throws, and the stream turns that into a skipped line. "[DONE]" is no JSON
    // either: the OpenAI parser knows it as the end marker, the Anthropic parser does not.
    EXPECT_THROW(parseOpenAiSseData(u"{not json"_s), AiSseParseError);
    EXPECT_THROW(parseAnthropicSseData(u"[DONE]"_s), AiSseParseError);
}

// The reader keeps two kinds of leftovers between calls to feed(), an unfinished character and an
// unfinished line, and returns only lines whose break has arrived.
TEST(AiWire, LineReaderJoinsSplitLinesAndCharactersAndRefusesMalformedUtf8)
{
    AiSseLineReader reader;
    // In bytes: "data: " takes 0 to 5, the first character 6 to 8, the second 9 to 11, followed by
    // CR LF LF.
    const QByteArray text = QStringLiteral("data: 中文\r\n\n").toUtf8();
    // "中" is three bytes: cut inside it and inside the line.
    EXPECT_EQ(reader.feed(text.left(7)), QStringList());
    // Bytes 7 to 9 complete the first character and begin the second. Still no line is returned,
    // for no break has come.
    EXPECT_EQ(reader.feed(text.mid(7, 3)), QStringList());
    // The CR goes together with its LF, and the second LF yields an empty line, the sign that an
    // event is complete.
    EXPECT_EQ(reader.feed(text.mid(10)), (QStringList{u"data: 中文"_s, QString()}));
    reader.feed("tail without a break");
    // A last line without a break is no error. finish() objects only to a character that was cut
    // off.
    EXPECT_NO_THROW(reader.finish());

    // Each entry breaks the encoding in its own way: a byte that starts no character, an overlong
    // form, a surrogate, a missing continuation byte and a value beyond the last code point.
    const QByteArray malformed[] = {QByteArray("\xff\n"), QByteArray("\xc0\xaf\n"),
                                    QByteArray("\xed\xa0\x80\n"), QByteArray("\xe4\x41\n"),
                                    QByteArray("\xf4\x90\x80\x80\n")};
    for (const QByteArray& bytes : malformed) {
        // A new reader for each entry, because bytes left over from one would otherwise distort
        // the next.
        AiSseLineReader fresh;
        EXPECT_THROW(fresh.feed(bytes), AiSseDecodeError) << bytes.toHex().toStdString();
    }
    AiSseLineReader cutOff;
    // Two bytes of three are fine for feed(), since the rest could still come. Only finish() knows
    // that it will not.
    cutOff.feed(QByteArray("data: \xe4\xb8"));
    EXPECT_THROW(cutOff.finish(), AiSseDecodeError);
}

// Covers how follow-up questions are taken out of an answer. The marked block is removed from the
// visible text, its content is split at "|", and each item loses its numbering and outer white
// space.
TEST(AiWire, SuggestionsBlocks)
{
    struct Case {
        const char* name;
        QString answer;
        AiSuggestions parsed;
    };
    // One unit over the limit of 25 and one exactly on it. The character takes a single UTF-16
    // unit, so the string's length is the count that matters.
    const QString twentySix(26, u'问');
    const QString twentyFive(25, u'问');
    // At most three items are kept, and one that is empty after its numbering is gone does not
    // count. A block not yet closed is hidden as well, so a half-received answer does not show the
    // marker. With several blocks all are cut out, but only the first supplies questions.
    const Case cases[] = {
        {"numbered items",
         u"答案。\n<<<SUGGESTIONS>>>1. 为什么？|2、怎么办？| - 还有呢<<<END>>>"_s,
         {u"答案。"_s, {u"为什么？"_s, u"怎么办？"_s, u"还有呢"_s}}},
        {"26 units dropped, 25 kept",
         u"答<<<SUGGESTIONS>>>"_s + twentySix + u"|"_s + twentyFive + u"<<<END>>>"_s,
         {u"答"_s, {twentyFive}}},
        {"four give three",
         u"答<<<SUGGESTIONS>>>一|二|三|四<<<END>>>"_s,
         {u"答"_s, {u"一"_s, u"二"_s, u"三"_s}}},
        {"open block hidden", u"答案\n<<<SUGGESTIONS>>>为什"_s, {u"答案"_s, {}}},
        {"empty block", u"答案<<<SUGGESTIONS>>><<<END>>>"_s, {u"答案"_s, {}}},
        {"no block", u"  答案  "_s, {u"答案"_s, {}}},
        {"every block removed, first one counts",
         u"前<<<SUGGESTIONS>>>甲<<<END>>>中<<<SUGGESTIONS>>>乙<<<END>>>后"_s,
         {u"前中后"_s, {u"甲"_s}}},
        {"block over lines", u"答<<<SUGGESTIONS>>>\n甲\n|乙<<<END>>>"_s, {u"答"_s, {u"甲"_s, u"乙"_s}}},
        {"only numbering left", u"答<<<SUGGESTIONS>>>1. |甲<<<END>>>"_s, {u"答"_s, {u"甲"_s}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AiService::parseSuggestions(c.answer), c.parsed) << c.name;
}

// Fixes the exact user message for a selected word and the frame of both system prompts.
TEST(AiWire, ExplainMessagesAndPrompt)
{
    struct Case {
        const char* name;
        QString title, prefix, selected, suffix;
        QString user;
    };
    // Title and context are trimmed, but the selection keeps its blanks, as it must match what the
    // reader marked. A blank title drops its line. The context line stays while at least one side
    // has text and goes when both are blank.
    const Case cases[] = {
        {"all parts", u" 标题 "_s, u" 前文 "_s, u" 选中 "_s, u"后文"_s,
         u"文章：《标题》\n前后语境：...前文【 选中 】后文...\n选中文本：\n 选中 \n"_s},
        {"one side empty", u""_s, u""_s, u"词"_s, u" 后 "_s, u"前后语境：...【词】后...\n选中文本：\n词\n"_s},
        {"no context", u"  "_s, u" "_s, u"词"_s, u""_s, u"选中文本：\n词\n"_s},
    };
    for (const Case& c : cases) {
        const AiChatMessages messages = AiService::explainMessages(c.title, c.prefix, c.selected, c.suffix);
        // Stops the test on a wrong size, because the lines below index both messages.
        ASSERT_EQ(messages.size(), 2) << c.name;
        EXPECT_EQ(messages[0].role, u"system"_s);
        EXPECT_EQ(messages[0].content, AiPrompts::buildExplainSystemPrompt(c.title)) << c.name;
        EXPECT_EQ(messages[1], (AiChatMessage{u"user"_s, c.user})) << c.name;
    }
    const QString withTitle = AiPrompts::buildExplainSystemPrompt(u" 论语 "_s);
    EXPECT_TRUE(
        withTitle.startsWith(u"当前读者正在精读文章《论语》。你是一个博学、严谨且克制的精读伴读助手。"_s));
    EXPECT_TRUE(withTitle.endsWith(u"无合适问题可不输出。"_s));
    // Five breaks make six lines, so a lost or added rule in the prompt is noticed without
    // spelling it all out.
    EXPECT_EQ(withTitle.count(u'\n'), 5);
    EXPECT_TRUE(AiPrompts::buildExplainSystemPrompt(u""_s).startsWith(u"当前读者正在精读一篇文章。你是"_s));
    const QString outline = AiPrompts::buildOutlineSystemPrompt(u""_s);
    EXPECT_TRUE(outline.startsWith(
        u"你是一个精通深度阅读与批判性思维的导读助手。请为读者梳理本文的全文骨架与论证脉络：\n1. "_s));
    EXPECT_TRUE(outline.endsWith(u"杜绝空话套话。"_s));
    EXPECT_EQ(outline.count(u'\n'), 4);
    EXPECT_TRUE(AiPrompts::buildOutlineSystemPrompt(u"书"_s).contains(u"梳理《书》的全文骨架"_s));
}

// The body is trimmed before it is measured: with blanks around a text of exactly the limit,
// nothing is cut and no note appears.
TEST(AiWire, OutlineBodyIsCutAfterTwelveThousandCharacters)
{
    const QString exact(AiService::kOutlineBodyLimit, u'字');
    const QString over = exact + u"尾"_s;
    const QString note = u"\n\n[注：正文已执行12000字符安全截断]"_s;
    EXPECT_EQ(AiService::outlineMessages(u"题"_s, u"  "_s + exact + u"\n"_s)[1].content,
              u"文章标题：《题》\n文章正文内容：\n"_s + exact + u"\n"_s);
    // One character over the limit: the extra one is dropped and the note takes its place after a
    // blank line. The title is empty, so its line is missing too.
    EXPECT_EQ(AiService::outlineMessages(u""_s, over)[1].content,
              u"文章正文内容：\n"_s + exact + note + u"\n"_s);
    EXPECT_EQ(AiService::outlineMessages(u""_s, over)[0].content, AiPrompts::buildOutlineSystemPrompt(u""_s));
}

// Ties the presets to the protocol defaults and checks the lookup by address, on which the choice
// of protocol depends.
TEST(AiWire, PresetsMatchTrimmedAddressesOnly)
{
    const QList<AiProviderPreset>& presets = AiProviderPreset::all();
    // The size is asserted first because the following lines read entries 0 to 2.
    ASSERT_EQ(presets.size(), 3);
    EXPECT_EQ(presets[0].baseUrl, AiConfig::defaultBaseUrlFor(AiProtocol::openaiCompatible));
    EXPECT_TRUE(presets[1].baseUrl.startsWith(u"https://"_s) && presets[1].baseUrl.endsWith(u"/v1"_s));
    EXPECT_EQ((QStringList{presets[0].id, presets[1].id, presets[2].id}),
              (QStringList{u"deepseek"_s, u"kimi"_s, u"claude"_s}));
    EXPECT_EQ(presets[1].model, u"kimi-k2.6"_s);
    EXPECT_EQ(presets[1].protocol, AiProtocol::openaiCompatible);
    EXPECT_EQ(presets[2].baseUrl, AiConfig::defaultBaseUrlFor(AiProtocol::anthropic));
    EXPECT_EQ(AiProviderPreset::idFor(u"  "_s + presets[1].baseUrl + u" "_s), u"kimi"_s);
    // Outer blanks are forgiven, a trailing slash is not: it makes the address a custom one.
    EXPECT_EQ(AiProviderPreset::idFor(presets[1].baseUrl + u"/"_s), u"custom"_s);
    // The address of a known preset overrides the protocol passed in; an unknown address, as in
    // the next check, keeps it.
    EXPECT_EQ(AiProviderPreset::protocolFor(presets[2].baseUrl, AiProtocol::openaiCompatible),
              AiProtocol::anthropic);
    EXPECT_EQ(AiProviderPreset::protocolFor(u"https://relay.example"_s, AiProtocol::anthropic),
              AiProtocol::anthropic);
    // After trimming, four characters are masked completely, since showing the last four would
    // reveal the whole key. From five on, only the last four are shown.
    EXPECT_EQ(AiService::maskKey(u" abcd "_s), u"****"_s);
    EXPECT_EQ(AiService::maskKey(u"abcde"_s), u"...bcde"_s);
    EXPECT_EQ(AiService::maskKey(u""_s), u"none"_s);
}
