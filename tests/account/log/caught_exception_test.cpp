/*
 * Checks the record logCaught writes for an exception, depending on the options. recordOf rethrows
 * a prepared exception, logs it from the catch block and reads the last line of the day's file, so
 * the checks see what was really written. In the cases below error level, the exception is
 * described at the end of the message and there is no `err` object. At error level, the default,
 * the message stays as given and the exception goes into `err`, but asking for the type alone puts
 * the type into the message there too.
 */
#include "account/src/log/caught_exception.h"
#include "tests/account/log/log_fixture.h"

#include <stdexcept>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

class CaughtExceptionTest : public LogTest {
protected:
    // The record written by logging `thrown` through `options`.
    ordered_json recordOf(const std::exception_ptr& thrown, const CaughtLogOptions& options)
    {
        try {
            std::rethrow_exception(thrown);
        } catch (...) {
            // No exception is passed, so the call depends on the one being handled and has to stay
            // inside the catch block.
            logCaught(u"Sync"_s, u"push failed: "_s, options);
        }
        // The newest record is the last line, so this must be read before anything else is logged.
        return recordsOf(dayFile(u"20260115"_s)).back();
    }
};

QString cutAddress(const QString& text)
{
    return text.section(u"https://"_s, 0, 0) + u"…"_s;
}

} // namespace

TEST_F(CaughtExceptionTest, TheMessageShowsWhatTheOptionsAskFor)
{
    start();
    const std::exception_ptr standard =
        std::make_exception_ptr(std::runtime_error("refused by https://dav.test/?token=s3cret"));
    // In the third case the parts line up as prefix, type, redacted text and then `after`, which
    // closes with the bracket. The last case throws an int, which has neither a type name to show
    // nor a text, so a fixed phrase takes their place.
    const struct {
        const char* name;
        std::exception_ptr thrown;
        CaughtLogOptions options;
        const char* level;
        const char* message;
    } cases[] = {
        {"warning with the text",
         standard,
         {.level = LogLevel::Warn},
         "warn",
         "push failed: refused by https://dav.test/?token=s3cret"},
        {"the type alone",
         standard,
         {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly},
         "warn",
         "push failed: std::runtime_error"},
        {"type and redacted text, then a tail",
         standard,
         {.level = LogLevel::Info,
          .detail = CaughtDetail::TypeAndMessage,
          .redact = cutAddress,
          .after = u")"_s},
         "info",
         "push failed: std::runtime_error: refused by …)"},
        {"a thrown value that is no exception",
         std::make_exception_ptr(42),
         {.level = LogLevel::Debug},
         "debug",
         "push failed: unknown exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ordered_json record = recordOf(c.thrown, c.options);
        EXPECT_EQ(record["level"], c.level);
        EXPECT_EQ(record["tag"], "Sync");
        EXPECT_EQ(record["message"], c.message);
        EXPECT_FALSE(record.contains("err"));
    }
}

TEST_F(CaughtExceptionTest, AnErrorRecordCarriesTheExceptionAsItsError)
{
    start();
    const std::exception_ptr thrown = std::make_exception_ptr(std::out_of_range("index 3"));
    ordered_json record = recordOf(thrown, {});
    EXPECT_EQ(record["level"], "error");
    // The prefix keeps its colon and space with nothing behind them, since the text went into
    // `err`.
    EXPECT_EQ(record["message"], "push failed: ");
    // Compared as a whole, so an additional key such as a stack would fail here.
    EXPECT_EQ(record["err"], (ordered_json{{"type", "std::out_of_range"}, {"msg", "index 3"}}));

    // A failure kept for later is written the same way, outside its catch block.
    logCaught(thrown, u"Sync"_s, u"run failed"_s);
    record = recordsOf(dayFile(u"20260115"_s)).back();
    EXPECT_EQ(record["message"], "run failed");
    EXPECT_EQ(record["err"]["type"], "std::out_of_range");

    // The type alone keeps the text out of the error as well.
    record = recordOf(std::make_exception_ptr(std::runtime_error("password=hunter2")),
                      {.detail = CaughtDetail::TypeOnly});
    EXPECT_EQ(record["message"], "push failed: std::runtime_error");
    // The whole record is searched, which covers `err` and every other field as well as the
    // message.
    EXPECT_EQ(record.dump().find("hunter2"), std::string::npos);
}
