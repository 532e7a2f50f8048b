#pragma once

#include "app/features/library/article_note.h"
#include "app/features/library/highlight.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

// The JSON forms in which the page receives annotations ("kernel" JSON), and the arguments of the
// one call that hands a freshly loaded page its article. `now` is the time the note times are
// counted from.

// id, content, contentHtml (the note rendered as CommonMark, with a line break after it) and
// timeText (the relative time of the last change, else of the creation).
nlohmann::ordered_json highlightNoteToKernelJson(const HighlightNote& note, const QDateTime& now);
nlohmann::ordered_json articleNoteToKernelJson(const ArticleNote& note, const QDateTime& now);
// id, type, color, origin, text, note (the last thought or null), notes, prefix, suffix, startPos,
// endPos.
nlohmann::ordered_json highlightToKernelJson(const Highlight& highlight, const QDateTime& now);

// The highlights made on the Chinese text when `zh`, else those made on the source text, in order.
QList<Highlight> highlightsForMode(const QList<Highlight>& highlights, bool zh);

// The argument list of "window.loadArticle(null, options, highlights, percent, notes);": the
// page options object, the highlights of the shown text, the percent to open at and the
// article's notes.
nlohmann::ordered_json loadArticleArguments(const nlohmann::ordered_json& pageOptions,
                                            const QList<Highlight>& highlights, double percent,
                                            const QList<ArticleNote>& articleNotes, const QDateTime& now);
// The script of that call.
QString loadArticleScript(const nlohmann::ordered_json& arguments);
