#pragma once

#include <QString>
#include <QUrl>
#include <optional>
#include <variant>

// Commands that links of the app's own scheme ("lumora://") carry. The app shell carries them out;
// a save asked for from outside is shown in the add sheet for the user to confirm, never stored
// straight away.

struct SchemeAdd {
    QString url;
    bool open = false;
    bool operator==(const SchemeAdd&) const = default;
};

struct SchemeAddSheet {
    bool operator==(const SchemeAddSheet&) const = default;
};

struct SchemeArticle {
    QString id; // may be empty; then the article is found by its URL
    std::optional<QString> url;
    bool operator==(const SchemeArticle&) const = default;
};

struct SchemeSearch {
    QString keyword; // may be empty
    bool operator==(const SchemeSearch&) const = default;
};

struct SchemeHome {
    bool operator==(const SchemeHome&) const = default;
};

// A link that cannot be served: its command word, or none for a link without one.
struct SchemeUnsupported {
    std::optional<QString> host;
    bool operator==(const SchemeUnsupported&) const = default;
};

using SchemeCommand =
    std::variant<SchemeAdd, SchemeAddSheet, SchemeArticle, SchemeSearch, SchemeHome, SchemeUnsupported>;

SchemeCommand parseSchemeCommand(const QUrl& uri);

// "lumora://article?id=<id>".
QString buildArticleSchemeLink(const QString& id);
// "[title](lumora://article?id=<id>)", the title's square brackets made full-width and its line
// breaks blanks so the link stays one Markdown link.
QString buildArticleSchemeMarkdownLink(const QString& title, const QString& id);
