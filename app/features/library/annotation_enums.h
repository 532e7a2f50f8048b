#pragma once

#include <QString>
#include <QStringView>

// The six enumerations of annotations. Each value is stored and exchanged by its name; reading a
// text back never fails: a text no value carries (an empty one too) gives the enumeration's fallback.

// The style of a mark.
enum class HighlightType { Straight, Wavy, Marker };
// The colour of a mark.
enum class HighlightColor { Red, Yellow, Green, Blue, Purple };
// Manual: marked by the user. Query: made as the anchor of a question to the AI assistant.
enum class HighlightOrigin { Manual, Query };
// Whether the anchors and the quote refer to the untranslated text or to its Chinese translation.
enum class HighlightAnchorLang { Orig, Zh };
// The author of a message of an AI thread.
enum class AiRole { User, Assistant };
// Partial: the thread's last message is a question without a stored answer yet.
enum class AiThreadStatus { Complete, Partial };

QString highlightTypeName(HighlightType type);
QString highlightColorName(HighlightColor color);
QString highlightOriginName(HighlightOrigin origin);
QString highlightAnchorLangName(HighlightAnchorLang lang);
QString aiRoleName(AiRole role);
QString aiThreadStatusName(AiThreadStatus status);

// "straight" and "marker"; anything else is wavy.
HighlightType highlightTypeFromString(QStringView text);
// "yellow", "green", "blue" and "purple"; anything else is red (the match is case-sensitive).
HighlightColor highlightColorFromString(QStringView text);
// "query"; anything else is manual.
HighlightOrigin highlightOriginFromString(QStringView text);
// "zh"; anything else is orig.
HighlightAnchorLang highlightAnchorLangFromString(QStringView text);
// "user"; anything else is assistant.
AiRole aiRoleFromString(QStringView text);
// "partial"; anything else is complete.
AiThreadStatus aiThreadStatusFromString(QStringView text);
