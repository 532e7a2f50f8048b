#pragma once

#include <QByteArray>
#include <QString>

// A multipart/form-data body and the content type naming its boundary.
struct MultipartBody {
    QString contentType;
    QByteArray bytes;
};

// A body with one file part named `fieldName` holding `content` (no file name given).
MultipartBody multipartFileBody(const QString& fieldName, const QByteArray& content);
