#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>
#include <vector>

// A form's fields in the order they are sent; a field without value is sent as its bare name.
using FormFields = std::vector<std::pair<QString, std::optional<QString>>>;

// "name=value" pairs joined by "&", each part percent-encoded as a URL query component (a blank
// becomes "+"); a field without value is its bare name.
QByteArray encodeForm(const FormFields& fields);
// The fields of an encoded form, in order (the reverse of encodeForm).
FormFields decodeForm(const QByteArray& encoded);

// The base URL with `path` appended. When the joined text holds the scheme separator ":/" exactly
// once, runs of "/" after it collapse into one, so "app/config" and "/feedback/list" both land
// directly under the base.
QUrl joinUrl(const QString& base, const QString& path);
