#include "account/src/log/log_record.h"
#include "tests/account/log/log_fixture.h"
#include "tests/support/qt_printers.h"

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

struct RecordCase {
    const char* name;
    std::function<void()> write;
    // The line after the fixed head `{"ts":…,"sid":…,`.
    std::string tail;
};

class RecordTest : public LogTest {};

} // namespace

TEST_F(RecordTest, EachEntryPointWritesItsKeysInTheirOrder)
{
    const LogError boom{u"std::runtime_error"_s, u"boom"_s};
    const std::vector<RecordCase> cases = {
        {"debug", [] { UnifiedLog::debug(u"Db"_s, u"opened"_s); },
         R"("type":"debug","level":"debug","tag":"Db","message":"opened","v":"1.2.3"})"},
        {"info", [] { UnifiedLog::info(u"Sync"_s, u"done"_s); },
         R"("type":"debug","level":"info","tag":"Sync","message":"done","v":"1.2.3"})"},
        {"warn", [] { UnifiedLog::warn(u"Sync"_s, u"slow"_s); },
         R"("type":"warn","level":"warn","tag":"Sync","message":"slow","v":"1.2.3"})"},
        {"error without error object", [] { UnifiedLog::error(u"Net"_s, u"failed"_s); },
         R"("type":"error","level":"error","tag":"Net","message":"failed","v":"1.2.3"})"},
        {"error without stack", [&] { UnifiedLog::error(u"Net"_s, u"failed"_s, boom); },
         R"("type":"error","level":"error","tag":"Net","message":"failed","v":"1.2.3",)"
         R"("err":{"type":"std::runtime_error","msg":"boom"}})"},
        {"error with stack", [&] { UnifiedLog::error(u"Net"_s, u"failed"_s, boom, u"#0 main"_s); },
         R"("type":"error","level":"error","tag":"Net","message":"failed","v":"1.2.3",)"
         R"("err":{"type":"std::runtime_error","msg":"boom","stack":"#0 main"}})"},
        {"behaviour without error", [] { UnifiedLog::behavior(u"x"_s); },
         R"("type":"behavior","level":"info","tag":"behavior","message":"x","v":"1.2.3","op":"x"})"},
        {"behaviour with every field",
         [&] {
             UnifiedLog::behavior(u"article_saved"_s, {.input = ordered_json{{"url", "u"}, {"n", 2}},
                                                       .output = ordered_json{{"id", "7"}},
                                                       .error = boom,
                                                       .stack = u"s"_s,
                                                       .ms = 15});
         },
         R"("type":"behavior","level":"error","tag":"behavior","message":"article_saved","v":"1.2.3",)"
         R"("op":"article_saved","input":{"url":"u","n":2},"output":{"id":"7"},)"
         R"("err":{"type":"std::runtime_error","msg":"boom","stack":"s"},"ms":15})"},
        {"behaviour stack without error is dropped", [] { UnifiedLog::behavior(u"y"_s, {.stack = u"s"_s}); },
         R"("type":"behavior","level":"info","tag":"behavior","message":"y","v":"1.2.3","op":"y"})"},
        {"line break stays on one line", [] { UnifiedLog::info(u"T"_s, u"a\nb"_s); },
         R"("type":"debug","level":"info","tag":"T","message":"a\nb","v":"1.2.3"})"},
    };

    start(u"1.2.3"_s);
    const qint64 ts = clock_.nowMs();
    const std::string head =
        "{\"ts\":" + std::to_string(ts) + ",\"sid\":\"" + logSessionId(ts).toStdString() + "\",";
    for (const RecordCase& c : cases)
        c.write();

    const QByteArrayList lines = linesOf(dayFile(u"20260115"_s));
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(cases.size()) + 1);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(lines.at(i + 1).toStdString(), head + cases[i].tail) << cases[i].name;
}

TEST_F(RecordTest, StackTraceIsCutToItsFirst1500Characters)
{
    start();
    UnifiedLog::error(u"T"_s, u"m"_s, LogError{u"E"_s, u"e"_s}, QString(1499, u'a') + u"bc"_s);
    const auto records = recordsOf(dayFile(u"20260115"_s));
    ASSERT_EQ(records.size(), 2u);
    const std::string stack = records[1]["err"]["stack"];
    EXPECT_EQ(stack, std::string(1499, 'a') + "b");
}

TEST_F(RecordTest, ConsoleShowsTheShortForm)
{
    const struct {
        std::function<void()> write;
        QString line;
    } cases[] = {
        {[] { UnifiedLog::info(u"Sync"_s, u"done"_s); }, u"[debug/Sync] done"_s},
        {[] { UnifiedLog::warn(u"Sync"_s, u"  slow  "_s); }, u"[warn/Sync]   slow"_s},
        {[] {
             UnifiedLog::error(u"Net"_s, u"failed"_s, LogError{u"E"_s, u"timeout"_s}, u"trace"_s);
         },
         u"[error/Net] failed err=timeout"_s},
        {[] {
             UnifiedLog::behavior(u"share_app"_s, {.input = ordered_json{{"to", "mail"}, {"n", 2}},
                                                   .output = ordered_json{{"ok", true}, {"x", nullptr}},
                                                   .error = LogError{u"E"_s, u"boom"_s},
                                                   .ms = 15});
         },
         uR"([behavior/behavior] share_app input=to="mail",n=2 output=ok=true,x=null err=boom costMs=15)"_s},
    };
    start();
    for (const auto& c : cases) {
        c.write();
        EXPECT_EQ(console().last(), c.line);
    }
}

TEST_F(RecordTest, RecordThatCannotBeEncodedThrowsBeforeItIsPrintedOrWritten)
{
    start();
    const qsizetype printed = console().size();
    const std::string invalidUtf8("\xff\xfe", 2);
    EXPECT_THROW(UnifiedLog::behavior(u"bad"_s, {.input = ordered_json{{"k", invalidUtf8}}}),
                 nlohmann::json::exception);
    EXPECT_EQ(console().size(), printed);
    EXPECT_EQ(linesOf(dayFile(u"20260115"_s)).size(), 1);
}

TEST(LogErrorTest, TakesTheReadableTypeNameAndText)
{
    const LogError error = LogError::of(std::make_exception_ptr(std::out_of_range("index 3")));
    EXPECT_EQ(error.type, u"std::out_of_range"_s);
    EXPECT_EQ(error.message, u"index 3"_s);
}

TEST(LogSessionIdTest, KeepsTheLastSixHexDigits)
{
    EXPECT_EQ(logSessionId(0x19bc1f2a3b4LL), u"1f2a3b4"_s.right(6));
    EXPECT_EQ(logSessionId(0x12), u"000012"_s);
    EXPECT_EQ(logSessionId(0xABCDEF), u"abcdef"_s);
}
