#pragma once

#include <QString>

// The texts of the inspector that depend on what it shows.

// "批注" alone, or with the number of highlights and notes.
QString inspectorAnnotationsPillText(int highlights, int notes);
// "AI 释义" without explained highlights, else "释义 " and their number.
QString inspectorThreadsPillText(int explained);
// The outline button: set up a key, wait, generate again or generate.
QString inspectorOutlineButtonText(bool hasKey, bool generating, bool hasOutline);
// The question before a highlight goes; a highlight with an AI thread loses that too.
QString inspectorDeleteHighlightMessage(bool explained);
