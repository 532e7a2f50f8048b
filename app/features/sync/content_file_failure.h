#pragma once

#include <QString>
#include <QStringList>
#include <exception>

// Why one article's files did not move, in words the user can act on (Chinese): a full or busy
// storage, a refused password, a missing file, a reply that is not the storage's, a broken
// connection. Call it with the caught failure.
QString contentFailureCause(std::exception_ptr failure);

// Why an article's text did not arrive when the storage holds none where its record names one.
inline const QString kMissingTextCause = QStringLiteral("云端缺少这篇文章的正文（HTTP 404）");

// Whether the storage itself answered that the file is not there (HTTP 404).
bool isMissingRemoteFile(std::exception_ptr failure);

// The content stage's message after a run: how many articles' files are still missing, why,
// and that they go again with the next sync. `causes` in the order met, repeats dropped.
QString contentFailureMessage(int failed, const QStringList& causes);
