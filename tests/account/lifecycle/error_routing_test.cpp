/*
 * Checks that failures no one handles reach the unified log under the TovaniAccount tag, whether
 * they start as a Qt message, in a slot or on a thread. The first two kinds leave the process
 * running and are read back directly. The last kind ends the process, so a child process dies in
 * its place and writes to a log that the parent then reads.
 */
#include "account/src/lifecycle/error_routing.h"
#include "tests/account/lifecycle/lifecycle_fixture.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

class ErrorRoutingTest : public LifecycleFixture {
protected:
    ErrorRoutingTest() { error_routing::install(); }
};

} // namespace

TEST_F(ErrorRoutingTest, QtCriticalMessagesAreRecordedAsFrameworkErrors)
{
    // Only the critical message may become a record; the warning and the debug line must not add
    // to the count.
    qCritical("widget tree broken");
    qWarning("only printed");
    qDebug("only printed too");

    const std::vector<Json> errors = records(u"TovaniAccount"_s);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["message"], "framework error: QtCriticalMsg");
    EXPECT_EQ(errors[0]["level"], "error");
    EXPECT_EQ(errors[0]["err"]["msg"], "widget tree broken");
}

TEST_F(ErrorRoutingTest, AnExceptionEscapingAGuardedSlotIsRecordedAndGoesNoFurther)
{
    bool reached = false;
    // The second timer fires after the throwing one, so `reached` turning true shows that the
    // event loop survived the exception.
    QTimer::singleShot(0, &window_, guardedSlot([] { throw std::out_of_range("index 7"); }));
    QTimer::singleShot(5, &window_, [&] { reached = true; });
    ASSERT_TRUE(waitFor([&] { return reached; }));

    EXPECT_EQ(errorTypeOf(u"TovaniAccount"_s, u"framework error: std::out_of_range"_s),
              u"std::out_of_range"_s);
}

TEST_F(ErrorRoutingTest, AnUncaughtExceptionIsInTheLogFileBeforeTheProcessAborts)
{
    // The child re-runs this test in a home of its own; it logs into this one's, named through the
    // environment it inherits.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Set by the parent only: the re-run child finds the inherited value and keeps it, so its log
    // goes to the parent's home and not to its own.
    if (!qEnvironmentVariableIsSet("LUMORA_TEST_DEATH_HOME"))
        qputenv("LUMORA_TEST_DEATH_HOME", home_.path().toUtf8());
    const QByteArray home = qgetenv("LUMORA_TEST_DEATH_HOME");
    // Nothing can catch an exception that leaves a std::thread's function, so std::terminate runs
    // and the record has to be on disk before the abort.
    EXPECT_DEATH(
        {
            qputenv("HOME", home);
            FakeClock sameDay;
            UnifiedLog::resetForTesting(sameDay);
            runTask(UnifiedLog::init(u"0.1.0"_s, u"Lumora"_s));
            error_routing::install();
            std::thread([] { throw std::length_error("platform broke"); }).join();
        },
        "platform broke");
    // Otherwise a later repetition in this process would take the old home for its own.
    qunsetenv("LUMORA_TEST_DEATH_HOME");

    bool found = false;
    for (const Json& record : records(u"TovaniAccount"_s)) {
        if (record["message"] == "platform error: std::length_error") {
            found = true;
            EXPECT_EQ(record["err"]["msg"], "platform broke");
            // A frame naming the test binary shows that a real stack was captured.
            EXPECT_NE(record["err"].value("stack", "").find("account_lifecycle_test"), std::string::npos);
        }
    }
    EXPECT_TRUE(found);
}
