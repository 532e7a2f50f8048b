#pragma once

#include "app/features/export/library_export/article_export_bundle.h"
#include "app/features/export/library_export/library_extras.h"

#include <QDateTime>
#include <QList>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// The JSON document of the whole library: the JSON backup file, the archive's metadata.json and
// every snapshot of the backup service. Keys in a fixed order, absent values as null.
namespace backup_document {

inline constexpr int kVersion = 2;

// Called after each article object with its number (from 1) and the article.
using ArticleBuilt = std::function<void(qsizetype number, const Article& article)>;

// Version, app, build time (`exportedAt`), count and one article object per bundle, in order; then
// the collections and the reading sessions, which a reader that does not know them passes over.
nlohmann::ordered_json build(const QList<ArticleExportBundle>& bundles, const LibraryExtras& extras,
                             const QDateTime& exportedAt, const ArticleBuilt& onArticle = {});
nlohmann::ordered_json articleObject(const ArticleExportBundle& bundle);

// Pretty-printed with two spaces per level, non-ASCII characters as they are, UTF-8.
std::string encode(const nlohmann::ordered_json& document);

// Receives the document's text piece by piece.
using TextSink = std::function<void(std::string_view)>;
// The bundle of article `index`, with its files read only now, so that a large library's texts
// are never in memory all at once.
using BundleAt = std::function<ArticleExportBundle(qsizetype index)>;

// The text build() and its dump would give (`indent` 2 is encode()'s form, -1 the compact one),
// written article by article.
void write(const TextSink& sink, qsizetype articleCount, const BundleAt& bundleAt,
           const LibraryExtras& extras, const QDateTime& exportedAt, int indent,
           const ArticleBuilt& onArticle = {});

} // namespace backup_document
