#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

// Run as root, the web engine's processes refuse to start inside their sandbox, and the reader,
// the saving of links and every web page end with them. The engine runs without its sandbox only
// when the user asks for that: QTWEBENGINE_DISABLE_SANDBOX=1, --no-sandbox in
// QTWEBENGINE_CHROMIUM_FLAGS, or --no-sandbox on Lumora's own command line.

// Whether the user asked for the engine to run without its sandbox.
bool noSandboxRequested(const QStringList& arguments, const QProcessEnvironment& environment);

// Why the program cannot start, in Chinese with the way out; nothing when it can.
std::optional<QString> webEngineSandboxRefusal(bool runningAsRoot, const QStringList& arguments,
                                               const QProcessEnvironment& environment);

// Passes --no-sandbox on the command line on to the engine, which only reads its environment.
// Call before the engine starts.
void applyNoSandboxArgument(const QStringList& arguments);
