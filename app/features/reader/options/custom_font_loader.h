#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>
#include <optional>

// The imported fonts the app's own controls can draw with, registered once per process under a
// preview family ("UserPreview-" and the file name) and never withdrawn. The font database names a
// font by the family inside it, so the registry keeps which of those each preview family stands for.

// Loads `bytes` into the application's font database for `family` and, when that worked, records
// the family. Safe on any thread; the font database does the parsing. Returns whether it loaded.
bool registerPreviewFont(const QByteArray& bytes, const QString& family);

bool isPreviewRegistered(const QString& family);

// The family the font database knows the font of `family` by; none when it never loaded.
std::optional<QString> previewFontFamily(const QString& family);

// `base` set in the font of `family`; `base` itself when that font never loaded.
QFont previewFont(const QString& family, QFont base);
