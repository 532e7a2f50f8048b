/*
 * Tests the rule that root may start the program only after asking for no sandbox, and that the
 * command line request is passed on to the web engine. The refusal is worked out from values
 * handed in, so root can be tested without being root. Passing the request on works through an
 * environment variable of the running process.
 */
#include "app/core/platform/web_engine_sandbox.h"

#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(WebEngineSandbox, RootStartsOnlyWhenTheUserAskedForNoSandbox)
{
    struct Case {
        const char* name;
        bool root;
        QStringList arguments;
        QList<std::pair<QString, QString>> environment;
        bool refused;
    };
    const QStringList plain{u"lumora"_s};
    // A request has to match exactly: the variable counts with "1" but not with "0" or empty, and
    // the flag must be a whole word, so "--no-sandboxing" is no request. Other flags beside it do
    // no harm.
    const Case cases[] = {
        {"a user", false, plain, {}, false},
        {"root", true, plain, {}, true},
        {"root with a link", true, {u"lumora"_s, u"lumora://add?url=x"_s}, {}, true},
        {"root, sandbox disabled", true, plain, {{u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s}}, false},
        {"root, disabling turned off again", true, plain, {{u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"0"_s}}, true},
        {"root, empty variable", true, plain, {{u"QTWEBENGINE_DISABLE_SANDBOX"_s, QString()}}, true},
        {"root, engine flag",
         true,
         plain,
         {{u"QTWEBENGINE_CHROMIUM_FLAGS"_s, u"--disable-gpu --no-sandbox"_s}},
         false},
        {"root, another engine flag",
         true,
         plain,
         {{u"QTWEBENGINE_CHROMIUM_FLAGS"_s, u"--no-sandboxing"_s}},
         true},
        {"root, command line", true, {u"lumora"_s, u"--no-sandbox"_s}, {}, false},
        // The program's own path is no request.
        {"root, a folder named like the flag", true, {u"/opt/--no-sandbox"_s}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts empty rather than from the system's environment, so variables set on the machine
        // can't change a case.
        QProcessEnvironment environment;
        for (const auto& [name, value] : c.environment)
            environment.insert(name, value);
        const std::optional<QString> refusal = webEngineSandboxRefusal(c.root, c.arguments, environment);
        EXPECT_EQ(refusal.has_value(), c.refused);
        // Whoever is refused must learn both the cause and the way out from the message, so it has
        // to name root and the flag.
        if (refusal) {
            EXPECT_TRUE(refusal->contains(u"root"_s));
            EXPECT_TRUE(refusal->contains(u"--no-sandbox"_s));
        }
    }
}

TEST(WebEngineSandbox, TheCommandLineRequestReachesTheEngine)
{
    // Cleared first because the variable may be inherited. The call without the flag comes before
    // the one with it, as the latter sets the variable for the whole process.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    applyNoSandboxArgument({u"lumora"_s});
    EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
    applyNoSandboxArgument({u"lumora"_s, u"--no-sandbox"_s});
    EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), "1");
}
