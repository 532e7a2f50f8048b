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

// A network's sign-in page answered in the storage's place.
inline const QString kWebPageCause =
    QStringLiteral("云端返回了网页而不是文件，可能需要先在浏览器里登录当前网络");

// The pictures of one article that a download did not take because the storage does not hold
// them as they were sent.
struct PicturesNotStored {
    // Named by the record, answered 404.
    QStringList missing;
    // A web page in the picture's place.
    QStringList webPages;
    // Other bytes than the record names.
    QStringList otherBytes;

    bool isEmpty() const { return missing.isEmpty() && webPages.isEmpty() && otherBytes.isEmpty(); }
    // The decision's reason: "image_web_page", "image_other_bytes" or "image_missing".
    QString reason() const;
    // Which pictures and why, in the user's words.
    QString cause() const;
};
