/*
 * Puts two process-wide handlers in front of whatever was installed before them, one for Qt's
 * messages and one for std::terminate. Each adds an error record to UnifiedLog and calls its
 * predecessor, so the usual console output and abort still happen. reportFrameworkError writes the
 * same kind of record from a catch block and lets the process go on. The predecessors are shared
 * globals, set in install and read by the handlers.
 */
#include "account/src/lifecycle/error_routing.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"

#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <execinfo.h>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"TovaniAccount"_s;

QtMessageHandler previousMessageHandler = nullptr;
std::terminate_handler previousTerminate = nullptr;
// A message printed while one is being recorded (the log's own console echo) is only printed.
thread_local bool recordingMessage = false;

QString messageTypeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return u"QtDebugMsg"_s;
    case QtInfoMsg:
        return u"QtInfoMsg"_s;
    case QtWarningMsg:
        return u"QtWarningMsg"_s;
    case QtCriticalMsg:
        return u"QtCriticalMsg"_s;
    case QtFatalMsg:
        return u"QtFatalMsg"_s;
    }
    return u"QtMsg"_s;
}

void printAsQtDoes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // With no earlier handler to call, the message is formatted with Qt's own pattern and written
    // to stderr.
    if (previousMessageHandler) {
        previousMessageHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Where the message came from, when Qt knows it.
QString placeOf(const QMessageLogContext& context)
{
    if (context.file == nullptr && context.function == nullptr)
        return {};
    return QString::fromUtf8(context.function ? context.function : "?") + u" ("_s +
           QString::fromUtf8(context.file ? context.file : "?") + u':' + QString::number(context.line) + u')';
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    printAsQtDoes(type, context, message);
    if ((type != QtCriticalMsg && type != QtFatalMsg) || recordingMessage)
        return;
    recordingMessage = true;
    const QString typeName = messageTypeName(type);
    UnifiedLog::error(kTag, u"framework error: "_s + typeName, LogError{typeName, message}, placeOf(context));
    // Qt aborts the process once the handler returns from a fatal message, so a record still
    // waiting to be written would be lost.
    if (type == QtFatalMsg)
        UnifiedLog::flush();
    recordingMessage = false;
}

// The stack of the calling thread: at std::terminate this is still the stack of the throw, as
// nothing was unwound for an exception that no handler takes.
QString currentStack()
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    if (symbols == nullptr)
        return {};
    QString stack;
    for (int i = 0; i < count; ++i)
        stack += QString::fromUtf8(symbols[i]) + u'\n';
    // backtrace_symbols returns one allocated block that holds the strings too, so the array alone
    // is freed.
    std::free(symbols);
    return stack;
}

[[noreturn]] void handleTerminate()
{
    static std::atomic<bool> entered{false};
    // Only the first entry records. A second one, from another thread or from a failure during the
    // recording itself, goes straight on to the previous handler instead of looping.
    if (!entered.exchange(true)) {
        LogError error{u"std::terminate"_s, u"terminate called without an active exception"_s};
        if (std::current_exception()) {
            try {
                // Rethrowing gives LogError::current a catch block to work in; without an active
                // exception the default text above stays.
                throw;
            } catch (...) {
                error = LogError::current();
            }
        }
        UnifiedLog::error(kTag, u"platform error: "_s + error.type, error, currentStack());
        UnifiedLog::flush();
    }
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

} // namespace

void error_routing::install()
{
    // A second installation would save these handlers as their own predecessors, and each call
    // would then recurse without end.
    static std::once_flag installed;
    std::call_once(installed, [] {
        previousMessageHandler = qInstallMessageHandler(handleMessage);
        previousTerminate = std::set_terminate(handleTerminate);
    });
}

void error_routing::reportFrameworkError()
{
    const LogError error = LogError::current();
    std::fprintf(stderr, "Uncaught exception in a callback: %s: %s\n", qPrintable(error.type),
                 qPrintable(error.message));
    UnifiedLog::error(kTag, u"framework error: "_s + error.type, error);
}
