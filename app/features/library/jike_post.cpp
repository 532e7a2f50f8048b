#include "app/features/library/jike_post.h"

#include "app/features/library/parse_service.h"

#include <QDateTime>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The member's text, or "" when it is missing or no text.
QString textOf(const Json* value)
{
    return value != nullptr && value->is_string() ? QString::fromStdString(value->get<std::string>())
                                                  : QString();
}

// `object.key.member` when `key` holds an object.
QString nestedText(const Json& object, const char* key, const char* member)
{
    const Json* inner = jsonField(object, key);
    return inner != nullptr && inner->is_object() ? textOf(jsonField(*inner, member)) : QString();
}

// The first of middlePicUrl, picUrl and smallPicUrl that is present; skipped when it is empty.
void appendPictures(QString& body, const Json& post, const QString& prefix)
{
    for (const Json& picture : jsonMapList(jsonField(post, "pictures"))) {
        QString url;
        for (const char* key : {"middlePicUrl", "picUrl", "smallPicUrl"}) {
            const Json* value = jsonField(picture, key);
            if (value != nullptr && !value->is_null()) {
                url = jsonText(*value);
                break;
            }
        }
        if (url.isEmpty())
            continue;
        body += u"\n\n"_s + prefix + u"![]("_s + url + u')';
    }
}

} // namespace

ParseResult assembleJikeResult(const Json& data, bool repost)
{
    ParseResult result;
    result.author = nestedText(data, "user", "screenName");
    const QString topic = nestedText(data, "topic", "content");
    if (!topic.isEmpty())
        result.title = u'#' + topic;
    else if (!result.author.isEmpty())
        result.title = result.author + u" 的即刻动态"_s;
    else
        result.title = u"即刻动态"_s;

    QString body = hardenPlainTextNewlines(textOf(jsonField(data, "content")).trimmed());
    appendPictures(body, data, {});

    const Json* referenced = jsonField(data, "referencedPost");
    const Json* quoted =
        referenced != nullptr && referenced->is_object() ? jsonField(*referenced, "data") : nullptr;
    if (repost && quoted != nullptr && quoted->is_object()) {
        body += u"\n\n> **转发 @"_s + nestedText(*quoted, "user", "screenName") + u"**\n>\n"_s;
        const QString quotedText = hardenPlainTextNewlines(textOf(jsonField(*quoted, "content")).trimmed());
        for (const QString& line : quotedText.split(u'\n'))
            body += u"> "_s + line + u'\n';
        appendPictures(body, *quoted, u"> "_s);
    }

    result.publishTime = formatJikeTime(jsonField(data, "createdAt"));
    result.content = body.trimmed();
    return result;
}

QString formatJikeTime(const Json* createdAt)
{
    if (createdAt == nullptr || createdAt->is_null())
        return {};
    std::optional<qint64> ms;
    if (createdAt->is_number_integer())
        ms = createdAt->get<qint64>();
    else if (createdAt->is_number())
        ms = static_cast<qint64>(createdAt->get<double>());
    else
        ms = parseIntegerText(jsonText(*createdAt));
    if (!ms || *ms <= 0)
        return {};
    // The year unpadded, the rest two digits each.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(*ms);
    return QString::number(time.date().year()) + time.toString(u"-MM-dd HH:mm"_s);
}
