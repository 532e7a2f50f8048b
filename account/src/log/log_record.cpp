/*
 * Gives a log record its two forms, the JSON object that is stored and the short line for the
 * console, and holds the text helpers that the readable export shares. Both forms only read the
 * record, so they can be made in either order.
 */
#include "account/src/log/log_record.h"

#include "account/src/utils/utf8.h"

#include <QStringList>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

ordered_json LogRecord::toJson() const
{
    ordered_json record = ordered_json::object();
    // ordered_json keeps insertion order, so the order of these assignments is the key order in
    // the file.
    record["ts"] = ts;
    record["sid"] = utf8(sid);
    record["type"] = utf8(type);
    record["level"] = utf8(level);
    record["tag"] = utf8(tag);
    record["message"] = utf8(message);
    record["v"] = utf8(version);
    if (!op.isEmpty())
        record["op"] = utf8(op);
    if (input)
        record["input"] = *input;
    if (output)
        record["output"] = *output;
    if (error) {
        ordered_json err = ordered_json::object();
        err["type"] = utf8(error->type);
        err["msg"] = utf8(error->message);
        // A stack is stored only along with an error, and the cut keeps its beginning.
        if (!stack.isEmpty())
            err["stack"] = utf8(stack.left(kLogStackLimit));
        record["err"] = std::move(err);
    }
    if (ms)
        record["ms"] = *ms;
    return record;
}

QString LogRecord::consoleLine() const
{
    QStringList summary;
    const auto flattened = [](const ordered_json& value) {
        return value.is_object() ? flattenLogMap(value) : logValueText(value);
    };
    if (input)
        summary << u"input="_s + flattened(*input);
    if (output)
        summary << u"output="_s + flattened(*output);
    if (error)
        summary << u"err="_s + error->message;
    if (ms)
        summary << u"costMs="_s + QString::number(*ms);
    const QString head = op.isEmpty() ? message : op;
    const QString line = u"["_s + type + u"/"_s + tag + u"] "_s + head + u" "_s + summary.join(u' ');
    // Removes the space left after the head when the summary is empty.
    return line.trimmed();
}

QString logValueText(const ordered_json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Invalid UTF-8 becomes the replacement character instead of making dump throw; the -1 indent
    // keeps the text on one line.
    return QString::fromStdString(value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

// {"a":1,"b":"x"} gives a=1,b="x". Quotes inside a text are not escaped.
QString flattenLogMap(const ordered_json& object)
{
    QStringList entries;
    for (const auto& [key, value] : object.items()) {
        const QString text = logValueText(value);
        entries << QString::fromStdString(key) + u"="_s +
                       (value.is_string() ? u"\""_s + text + u"\""_s : text);
    }
    return entries.join(u',');
}

// 1700000000000 is 18bcfe56800 in hex and gives "e56800"; 255 gives "0000ff". Ids repeat every
// 2^24 ms, about 4.7 hours.
QString logSessionId(qint64 startMs)
{
    const QString hex = QString::number(startMs, 16);
    return hex.size() >= 6 ? hex.right(6) : hex.rightJustified(6, u'0');
}
