/*
 * Wraps content as a form body with a single part, under a fresh boundary that both the bytes and
 * the content type carry.
 */
#include "account/src/network/multipart_form.h"

#include <QUuid>

using namespace Qt::StringLiterals;

MultipartBody multipartFileBody(const QString& fieldName, const QByteArray& content)
{
    // A random boundary cannot appear in the content by chance.
    const QByteArray boundary = "lumora-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray bytes;
    bytes.reserve(content.size() + 256);
    bytes += "--" + boundary + "\r\n";
    bytes += "Content-Disposition: form-data; name=\"" + fieldName.toUtf8() + "\"\r\n";
    bytes += "Content-Type: application/octet-stream\r\n\r\n";
    bytes += content;
    // The line break ahead of the boundary belongs to the delimiter, not to the content; the
    // trailing "--" ends the form.
    bytes += "\r\n--" + boundary + "--\r\n";
    return MultipartBody{u"multipart/form-data; boundary="_s + QString::fromLatin1(boundary),
                         std::move(bytes)};
}
