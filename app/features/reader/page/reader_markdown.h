#pragma once

#include "app/features/reader/page/reader_markdown_bounds.h"

#include <QString>
#include <QStringView>

// Markdown to HTML for the reader's page. Article text comes from any web page, so rendering is
// always safe: raw HTML is omitted (cmark-gfm without its unsafe option, with the tagfilter
// extension besides), and a link or image may only point at an http or https address or at a path
// relative to the article's folder. A link to anything else keeps its text but stops being a link;
// such an image is dropped.

// Both cut the text to MarkdownBounds first, so no input keeps them busy for long; `cuts`, when
// given, learns what was shown as plain text for that reason.
//
// GitHub-flavoured: tables, strikethrough, autolinks, task lists.
QString renderReaderMarkdown(const QString& markdown, MarkdownCuts* cuts = nullptr);
// CommonMark without extensions, for thoughts and article notes.
QString renderNoteMarkdown(const QString& markdown);

// The page's one line saying which parts are shown as plain text; empty when nothing was cut. The
// page script leaves it out of the text it anchors highlights in.
QString markdownCutNoticeHtml(const MarkdownCuts& cuts);

// True for an http or https URL (scheme case ignored) and for a reference relative to the page
// that stays a path: neither "/" nor "\" at its start, so it can only name files beside the page.
// The URL is read the way a browser reads it: surrounding spaces and control characters and any
// tab or line break inside do not count.
bool isAllowedReaderTarget(QStringView url);
