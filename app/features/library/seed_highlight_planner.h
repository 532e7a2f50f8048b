#pragma once

#include "app/features/library/highlight.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

// One highlight that the guide asks for: the passage to find, its look and its thought.
struct SeedHighlightEntry {
    QString quote;
    HighlightType type = HighlightType::Wavy;
    HighlightColor color = HighlightColor::Red;
    QString note;
    int hoursAgo = 24;

    // Throws std::invalid_argument for a "type" or "color" that is not text or an "hoursAgo" that
    // is not a number.
    static SeedHighlightEntry fromJson(const nlohmann::json& json);
};

struct SeedHighlightPlan {
    QList<Highlight> highlights; // in the entries' order
    QStringList skippedQuotes;   // quotes found in no single block, in the entries' order
};

// Locates each quote in the blocks (paragraphs, headings, list items, quotations, code, table
// cells) of the Markdown rendered as HTML, so the highlights anchor where the reader numbers its
// blocks. The n-th entry's highlight is "<idPrefix>-<n>" even when an earlier quote was skipped.
// Throws std::invalid_argument for a numeric character reference that names no code point.
SeedHighlightPlan planSeedHighlights(const QString& articleId, const QString& idPrefix,
                                     const QString& markdown, const QDateTime& now,
                                     const QList<SeedHighlightEntry>& entries);

// GitHub-flavoured Markdown as HTML with raw HTML left out (the guide's text is escaped).
QString seedMarkdownToHtml(const QString& markdown);
