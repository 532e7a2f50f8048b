/*
 * Translates the annotation enumerations to the names they are stored under and back. The two
 * directions must stay in step: a name changed only in the writer would read back as the
 * enumeration's fallback, and so would rows already stored under the old name.
 */
#include "app/features/library/annotation_enums.h"

using namespace Qt::StringLiterals;

QString highlightTypeName(HighlightType type)
{
    switch (type) {
    case HighlightType::Wavy:
        return u"wavy"_s;
    case HighlightType::Marker:
        return u"marker"_s;
    case HighlightType::Straight:
        // Straight leaves the switch for the return below it. With no default label, a compiler
        // can warn about a newly added value that has no case.
        break;
    }
    return u"straight"_s;
}

QString highlightColorName(HighlightColor color)
{
    switch (color) {
    case HighlightColor::Yellow:
        return u"yellow"_s;
    case HighlightColor::Green:
        return u"green"_s;
    case HighlightColor::Blue:
        return u"blue"_s;
    case HighlightColor::Purple:
        return u"purple"_s;
    case HighlightColor::Red:
        break;
    }
    return u"red"_s;
}

QString highlightOriginName(HighlightOrigin origin)
{
    // Only Query is tested, so a third origin would be written as "manual" until it is handled
    // here.
    return origin == HighlightOrigin::Query ? u"query"_s : u"manual"_s;
}

QString highlightAnchorLangName(HighlightAnchorLang lang)
{
    return lang == HighlightAnchorLang::Zh ? u"zh"_s : u"orig"_s;
}

QString aiRoleName(AiRole role)
{
    return role == AiRole::User ? u"user"_s : u"assistant"_s;
}

QString aiThreadStatusName(AiThreadStatus status)
{
    return status == AiThreadStatus::Partial ? u"partial"_s : u"complete"_s;
}

HighlightType highlightTypeFromString(QStringView text)
{
    if (text == u"straight")
        return HighlightType::Straight;
    if (text == u"marker")
        return HighlightType::Marker;
    // "wavy" has no test of its own and arrives here together with unknown texts. A new style
    // therefore needs its own test above.
    return HighlightType::Wavy;
}

HighlightColor highlightColorFromString(QStringView text)
{
    if (text == u"purple")
        return HighlightColor::Purple;
    if (text == u"blue")
        return HighlightColor::Blue;
    if (text == u"green")
        return HighlightColor::Green;
    if (text == u"yellow")
        return HighlightColor::Yellow;
    // "red" also ends here, as do differently written names such as "Blue".
    return HighlightColor::Red;
}

HighlightOrigin highlightOriginFromString(QStringView text)
{
    return text == u"query" ? HighlightOrigin::Query : HighlightOrigin::Manual;
}

HighlightAnchorLang highlightAnchorLangFromString(QStringView text)
{
    return text == u"zh" ? HighlightAnchorLang::Zh : HighlightAnchorLang::Orig;
}

AiRole aiRoleFromString(QStringView text)
{
    return text == u"user" ? AiRole::User : AiRole::Assistant;
}

AiThreadStatus aiThreadStatusFromString(QStringView text)
{
    return text == u"partial" ? AiThreadStatus::Partial : AiThreadStatus::Complete;
}
