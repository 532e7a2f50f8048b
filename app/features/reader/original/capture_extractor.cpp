/*
 * Puts together the script that extracts an article from a web page and reads what that script
 * returned. A caller joins combinedScript and extractCall, runs them in a page and gives the raw
 * value to decodeCaptureResult; when that yields nothing, captureObstacleOf tells why. Both
 * decoders parse through resultObject, so a value that is not a JSON object is neither a result
 * nor an obstacle.
 */
#include "app/features/reader/original/capture_extractor.h"

#include "account/src/async/background_work.h"
#include "app/features/inbox/clip/clip_probe.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMinimumBodyCharacters = 50;

QString readResourceAsset(const QString& name)
{
    QFile file(u":/"_s + name);
    // Throwing instead of returning an empty text keeps combinedScript from storing a script with
    // a part left out.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("capture asset missing: " + name.toStdString());
    return QString::fromUtf8(file.readAll());
}

// A missing or null value is "", a text itself, anything else its text form.
QString captureFieldText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return QString();
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QJsonValue::Double:
        // 17 significant digits are enough to restore any double: 2024 gives "2024", but 0.1 gives
        // "0.10000000000000001".
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

} // namespace

const QStringList& CaptureExtractor::assetNames()
{
    static const QStringList names{u"assets/clipper/defuddle.browser.js"_s,
                                   u"assets/clipper/turndown.browser.js"_s,
                                   u"assets/clipper/capture_glue.js"_s};
    return names;
}

const QString& CaptureExtractor::separator()
{
    // The line break ends a line comment that an asset may close with, and the semicolon keeps an
    // opening bracket in the next asset from being taken as a call on the previous one.
    static const QString text = u"\n;"_s;
    return text;
}

QString CaptureExtractor::extractCall(const CaptureLimits& limits)
{
    // The JSON text serves directly as a JavaScript object literal. The default limits give
    // `__captureExtract({"maxBodyCharacters":5000000,"maxPageBytes":33554432})`. A double holds
    // whole numbers exactly up to 2^53, far above both.
    const QJsonObject arguments{{u"maxPageBytes"_s, double(limits.maxPageBytes)},
                                {u"maxBodyCharacters"_s, double(limits.maxBodyCharacters)}};
    return u"__captureExtract("_s +
           QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)) + u")"_s;
}

CaptureExtractor::CaptureExtractor(AssetReader reader)
    : reader_(reader ? std::move(reader) : AssetReader(readResourceAsset))
{}

QCoro::Task<QString> CaptureExtractor::combinedScript()
{
    if (combined_)
        co_return *std::as_const(combined_);
    // The background work gets its own copy of the reader and does not touch this object. The
    // extractor must still outlive the wait, because combined_ is written after it.
    AssetReader reader = reader_;
    QCoro::Task<QString> loading = runInBackground([reader] {
        QStringList parts;
        for (const QString& name : assetNames())
            parts << reader(name);
        return parts.join(separator());
    });
    QString script = co_await std::move(loading);
    // Reached only when every asset was read. Calls that overlap before this point each read the
    // assets and store their own result.
    combined_ = script;
    co_return script;
}

bool CaptureExtractor::looksValid(const QString& markdown, const QString& title)
{
    if (title.isEmpty())
        return false;
    int visible = 0;
    for (const QChar c : markdown) {
        // U+FEFF is invisible but not white space to QChar, so it is excluded by hand. Counting
        // ends at the 50th character, so a long body is not scanned to its end; 49 letters among
        // any number of spaces are refused.
        if (!c.isSpace() && c != QChar(0xFEFF) && ++visible >= kMinimumBodyCharacters)
            return true;
    }
    return false;
}

namespace {

std::optional<QJsonObject> resultObject(const QVariant& raw)
{
    const QString text = decodeJsResult(raw);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

CaptureObstacle captureObstacleOf(const QVariant& raw)
{
    const std::optional<QJsonObject> object = resultObject(raw);
    // toBool is true only for a JSON boolean, so the text "true" does not count. Size is tested
    // first and wins over a wall reported with it.
    if (object && object->value(u"tooLarge"_s).toBool())
        return CaptureObstacle::tooLarge;
    const QString wall = object ? object->value(u"wall"_s).toString() : QString();
    if (wall == u"login"_s)
        return CaptureObstacle::signIn;
    if (wall == u"cookie"_s)
        return CaptureObstacle::cookieWall;
    return CaptureObstacle::none;
}

std::optional<CaptureResult> decodeCaptureResult(const QVariant& raw)
{
    const std::optional<QJsonObject> parsed = resultObject(raw);
    if (!parsed)
        return std::nullopt;
    const QJsonObject& object = *parsed;
    const QJsonValue ok = object.value(u"ok"_s);
    if (!ok.isBool() || !ok.toBool())
        return std::nullopt;
    CaptureResult result;
    result.title = captureFieldText(object, u"title"_s);
    result.markdown = captureFieldText(object, u"markdown"_s);
    // Checked before the optional fields are read; an empty author or date does not refuse a
    // result.
    if (!CaptureExtractor::looksValid(result.markdown, result.title))
        return std::nullopt;
    result.author = captureFieldText(object, u"author"_s);
    result.published = captureFieldText(object, u"published"_s);
    return result;
}
