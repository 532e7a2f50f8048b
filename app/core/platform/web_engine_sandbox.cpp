/*
 * Reads the no-sandbox request from arguments and environment, refuses a root start without one,
 * and copies the command-line switch into the environment.
 */
#include "app/core/platform/web_engine_sandbox.h"

using namespace Qt::StringLiterals;

namespace {

const QString kNoSandbox = u"--no-sandbox"_s;

} // namespace

bool noSandboxRequested(const QStringList& arguments, const QProcessEnvironment& environment)
{
    const QString disabled = environment.value(u"QTWEBENGINE_DISABLE_SANDBOX"_s).trimmed();
    // Unset, blank and "0" mean no request; any other value, even "false", means one.
    if (!disabled.isEmpty() && disabled != u"0"_s)
        return true;
    const QStringList flags =
        environment.value(u"QTWEBENGINE_CHROMIUM_FLAGS"_s).split(u' ', Qt::SkipEmptyParts);
    // Element 0 is the program name; the match is exact, so "--no-sandbox=1" does not count.
    return flags.contains(kNoSandbox) || arguments.mid(1).contains(kNoSandbox);
}

std::optional<QString> webEngineSandboxRefusal(bool runningAsRoot, const QStringList& arguments,
                                               const QProcessEnvironment& environment)
{
    if (!runningAsRoot || noSandboxRequested(arguments, environment))
        return std::nullopt;
    return u"Lumora 不能以 root 身份运行：内置的网页引擎在 root "
           u"下无法启用安全沙盒，阅读器和保存链接都会无法工作。"
           u"请用普通用户启动 Lumora；确实要以 root 运行时，请加参数 --no-sandbox"
           u"（或设置环境变量 QTWEBENGINE_DISABLE_SANDBOX=1），网页将不受沙盒保护。"_s;
}

void applyNoSandboxArgument(const QStringList& arguments)
{
    // Without the switch, a value already in the environment stays as it is.
    if (arguments.mid(1).contains(kNoSandbox))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}
