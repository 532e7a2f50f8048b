/*
 * Parses the JSON text of a page message and turns it into a typed call on the listener, answering
 * what kind of engagement the message counts as. The small readers at the top share one policy: an
 * absent or null member takes its default and one of the wrong kind throws, except in isTrue,
 * which never throws for a wrong kind. dispatch reads all it needs before it calls the listener,
 * so a malformed message reaches no handler and ends as a warning.
 */
#include "app/features/reader/reader_page_messages.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;
using PageJson = nlohmann::json;

namespace {

const QString kTag = u"Reader"_s;

// A field of the wrong kind; its text becomes the parse warning.
class FieldError : public std::runtime_error {
public:
    // For the key "delta" and "a number" the text is: field "delta" is not a number.
    FieldError(const char* key, const char* expected)
        : std::runtime_error(std::string("field \"") + key + "\" is not " + expected)
    {}
};

// The member, or nullptr when it is absent or null (both mean "take the default").
const PageJson* field(const PageJson& message, const char* key)
{
    // The pointer leads into `message` and is valid only as long as that object lives unchanged.
    const auto it = message.find(key);
    return it == message.end() || it->is_null() ? nullptr : &*it;
}

std::optional<double> optionalNumber(const PageJson& object, const char* key)
{
    // Keeps "absent" apart from any number, which the rectangle and point fields need to fill
    // their gaps later. A number written as text, such as "12", throws and is not converted.
    const PageJson* value = field(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        throw FieldError(key, "a number");
    return value->get<double>();
}

double number(const PageJson& object, const char* key, double fallback)
{
    return optionalNumber(object, key).value_or(fallback);
}

// Truncated toward zero and held inside int, so 2.7 counts as 2 and 1e300 cannot overflow.
int integer(const PageJson& object, const char* key, int fallback)
{
    const std::optional<double> value = optionalNumber(object, key);
    if (!value)
        return fallback;
    const double truncated = std::trunc(*value);
    // Compared as doubles, which hold every int exactly, because casting a double outside the
    // range of int is undefined behaviour.
    if (truncated <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (truncated >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(truncated);
}

QString text(const PageJson& object, const char* key, const QString& fallback = {})
{
    const PageJson* value = field(object, key);
    if (!value)
        return fallback;
    // A present but empty text is kept: {"tag": ""} gives an empty tag, not the fallback.
    if (!value->is_string())
        throw FieldError(key, "text");
    return QString::fromStdString(value->get<std::string>());
}

bool isTrue(const PageJson& object, const char* key)
{
    const PageJson* value = field(object, key);
    // Only a JSON true counts; 1 or "true" reads as false without an error.
    return value && value->is_boolean() && value->get<bool>();
}

const PageJson* object(const PageJson& message, const char* key)
{
    const PageJson* value = field(message, key);
    if (value && !value->is_object())
        throw FieldError(key, "an object");
    return value;
}

ReaderPageRectFields rectFields(const PageJson& rect)
{
    return {optionalNumber(rect, "left"), optionalNumber(rect, "top"), optionalNumber(rect, "width"),
            optionalNumber(rect, "height")};
}

ReaderPagePointFields pointFields(const PageJson& point)
{
    return {optionalNumber(point, "x"), optionalNumber(point, "y"), optionalNumber(point, "lineHeight")};
}

AnchorPosition anchor(const PageJson& message, const char* key)
{
    // A missing position gives {-1, 0} and not an error, so a selection without positions still
    // reaches the listener.
    const PageJson* value = object(message, key);
    return value ? AnchorPosition::fromJson(*value) : AnchorPosition{-1, 0};
}

// An element of a list that is "taken as text": texts as they are, anything else as written.
QString asText(const PageJson& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // A whole float is written without its fraction: 3.0 becomes "3", where dump() would give
    // "3.0". Below 1e15 a whole double is exact and fits qint64; 2.5 and larger values go to
    // dump().
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 1e15)
            return QString::number(qint64(number));
    }
    // Takes integers, booleans, null and nested values as JSON text, so a null element becomes the
    // word "null" and the list keeps its length and order.
    return QString::fromStdString(value.dump());
}

ReaderSelectionMessage selectionOf(const PageJson& message)
{
    ReaderSelectionMessage selection;
    selection.text = text(message, "text");
    if (const PageJson* rect = object(message, "rect"))
        selection.rect = rectFields(*rect).over(ReaderPageRect{});
    // Settled before the points, because a point's missing coordinates are taken from its corners.
    // Without a rect in the message the default one serves for that, while selection.rect itself
    // stays unset.
    const ReaderPageRect rect = selection.rect.value_or(ReaderPageRect{});
    if (const PageJson* point = object(message, "startPoint"))
        selection.startPoint = pointFields(*point).asStartOf(rect);
    if (const PageJson* point = object(message, "endPoint"))
        selection.endPoint = pointFields(*point).asEndOf(rect);
    selection.prefix = text(message, "prefix");
    selection.suffix = text(message, "suffix");
    selection.startPos = anchor(message, "startPos");
    selection.endPos = anchor(message, "endPos");
    return selection;
}

ReaderSelectionRectMessage selectionRectOf(const PageJson& message)
{
    ReaderSelectionRectMessage answer;
    answer.exists = isTrue(message, "exists");
    answer.visible = isTrue(message, "visible");
    // Unlike in selectionOf, the gaps in the rectangle and points are passed on unfilled, so the
    // receiver can tell a missing side from one that is 0.
    if (const PageJson* rect = object(message, "rect"))
        answer.rect = rectFields(*rect);
    if (const PageJson* point = object(message, "startPoint"))
        answer.startPoint = pointFields(*point);
    if (const PageJson* point = object(message, "endPoint"))
        answer.endPoint = pointFields(*point);
    return answer;
}

ReaderImageTap imageTapOf(const PageJson& message)
{
    ReaderImageTap tap;
    tap.src = text(message, "src");
    if (const PageJson* images = field(message, "images")) {
        // An `images` of another kind rejects the whole tap, not just the list.
        if (!images->is_array())
            throw FieldError("images", "a list");
        for (const PageJson& image : *images)
            tap.images.append(asText(image));
    }
    // A missing index becomes -1, which cannot be mistaken for the first image at 0.
    tap.index = integer(message, "index", -1);
    return tap;
}

// Whole numbers without a fraction, as a page's line and column are written.
QString decimal(double value)
{
    // Fifteen digits keep larger whole numbers out of exponent form: 1234567 stays as it is, where
    // the default six digits would give 1.23457e+06.
    return QString::number(value, 'g', 15);
}

} // namespace

ReaderPageRect ReaderPageRectFields::over(const ReaderPageRect& current) const
{
    // Each side is replaced on its own: with only top = 25 given, {10, 20, 30, 40} becomes {10,
    // 25, 30, 40}.
    return {left.value_or(current.left), top.value_or(current.top), width.value_or(current.width),
            height.value_or(current.height)};
}

ReaderPagePoint ReaderPagePointFields::asStartOf(const ReaderPageRect& rect) const
{
    // Missing coordinates fall back to the bottom left corner: for left 10, top 100, width 50 and
    // height 20, an empty point becomes (10, 120) with line height 24.
    return {x.value_or(rect.left), y.value_or(rect.top + rect.height), lineHeight.value_or(24)};
}

ReaderPagePoint ReaderPagePointFields::asEndOf(const ReaderPageRect& rect) const
{
    // The same fallback at the bottom right corner: that rectangle gives (60, 120).
    return {x.value_or(rect.left + rect.width), y.value_or(rect.top + rect.height), lineHeight.value_or(24)};
}

// The listener is held by reference and must outlive the dispatcher. articleId may be empty; it is
// called only when a script error is logged, so the id is the one current at that moment.
ReaderMessageDispatcher::ReaderMessageDispatcher(ReaderPageListener& listener,
                                                 std::function<QString()> articleId)
    : listener_(listener)
    , articleId_(std::move(articleId))
{}

ReaderEngagementSignal ReaderMessageDispatcher::dispatch(const QString& messageText)
{
    using Signal = ReaderEngagementSignal;
    try {
        // Throws on text that is not JSON; the catch at the end turns that into a warning.
        const PageJson message = PageJson::parse(messageText.toStdString());
        if (!message.is_object())
            throw std::runtime_error("message is not a JSON object");
        const PageJson* typeField = field(message, "type");
        // A missing type is no parse error: it becomes an empty string, matches no branch and is
        // reported as unknown. A type that is, say, a number throws.
        if (typeField && !typeField->is_string())
            throw FieldError("type", "text");
        const std::string type = typeField ? typeField->get<std::string>() : std::string();

        if (type == "log") {
            // Without noquote() QDebug would put the text in quotes and escape it.
            qDebug().noquote() << u"["_s + text(message, "tag", u"ArticleJS"_s) + u"] "_s +
                                      text(message, "message");
            return Signal::None;
        }
        if (type == "jsError") {
            // `reason` is read only when `message` is absent or null; a present but empty
            // `message` still wins.
            const QString what =
                field(message, "message") ? text(message, "message") : text(message, "reason");
            const QString id = articleId_ ? articleId_() : QString();
            UnifiedLog::error(u"ReaderJS"_s, u"article="_s + id + u" "_s + what + u" (line "_s +
                                                 decimal(number(message, "line", 0)) + u":"_s +
                                                 decimal(number(message, "col", 0)) + u")"_s);
            return Signal::None;
        }
        if (type == "ready") {
            UnifiedLog::info(kTag, u"article kernel ready"_s);
            listener_.onPageReady();
            return Signal::None;
        }
        if (type == "scrollDelta") {
            const double delta = number(message, "delta", 0);
            const double scrollY = number(message, "scrollY", 0);
            listener_.onScrollDelta(delta, scrollY);
            // The only type that counts as scrolling; progress messages count as nothing.
            return Signal::Scroll;
        }
        if (type == "tap") {
            // An action of the wrong kind throws here, before the listener hears of the tap.
            text(message, "action"); // read for its kind only
            listener_.onTap();
            return Signal::Interact;
        }
        if (type == "selection") {
            listener_.onSelection(selectionOf(message));
            return Signal::Interact;
        }
        if (type == "selectionRect") {
            listener_.onSelectionRect(selectionRectOf(message));
            return Signal::None;
        }
        if (type == "highlightClicked") {
            listener_.onHighlightClicked(text(message, "id"));
            return Signal::Interact;
        }
        if (type == "noteCardTapped") {
            ReaderNoteCardTap tap;
            // The defaults of ReaderNoteCardTap serve as the fallbacks, so they are defined in one
            // place.
            tap.kind = text(message, "kind", tap.kind);
            tap.zone = text(message, "zone", tap.zone);
            tap.highlightId = text(message, "highlightId");
            tap.noteId = text(message, "noteId");
            listener_.onNoteCardTapped(tap);
            return Signal::Interact;
        }
        if (type == "progress") {
            // Despite its name the value is a fraction: 0.42 passes unchanged, while 42 is held at
            // 1 and -0.1 at 0.
            listener_.onProgress(std::clamp(number(message, "percent", 0), 0.0, 1.0));
            return Signal::None;
        }
        if (type == "searchState") {
            ReaderSearchState state;
            state.total = integer(message, "total", 0);
            state.current = integer(message, "current", 0);
            state.truncated = isTrue(message, "truncated");
            listener_.onSearchState(state);
            return Signal::None;
        }
        if (type == "imageTap") {
            listener_.onImageTap(imageTapOf(message));
            return Signal::Interact;
        }
        // Known types that need no action here; naming them keeps them out of the unknown type
        // warning below.
        if (type == "speakBlocks" || type == "speakPosition" || type == "speakTap" ||
            type == "speakUserScroll" || type == "toggleListen")
            return Signal::None;
        if (type == "openAiOutline") {
            listener_.onOpenAiOutline();
            return Signal::Interact;
        }
        if (type == "translateTap") {
            listener_.onTranslateTap();
            return Signal::Interact;
        }
        if (type == "titleLongPress") {
            listener_.onTitleLongPress();
            return Signal::None;
        }
        if (type == "openOriginal") {
            listener_.onOpenOriginal();
            return Signal::None;
        }
        if (type == "recapture") {
            listener_.onRecapture();
            return Signal::None;
        }
        UnifiedLog::warn(kTag, u"unknown bridge message type="_s +
                                   (typeField ? QString::fromStdString(type) : u"null"_s));
        return Signal::None;
    } catch (const std::exception&) {
        // Also reached when AnchorPosition::fromJson or a listener throws a std::exception, so
        // such an error does not leave dispatch. No state is kept between calls, and the next
        // message is read afresh.
        logCaught(kTag, u"parse bridge message failed: "_s, {.level = LogLevel::Warn});
        return Signal::None;
    }
}
