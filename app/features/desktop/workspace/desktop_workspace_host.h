#pragma once

#include "app/features/desktop/desktop_nav_section.h"
#include "app/features/desktop/workspace/desktop_workspace_seams.h"
#include "app/features/library/article.h"

#include <QList>
#include <QString>
#include <optional>

// What the workspace's parts (its columns, its selection, …) ask of the state that holds them. Each part
// keeps its own state and reaches the rest of the workspace only through this; the state makes the parts with
// itself and hands their `changed` on as its own.
class DesktopWorkspaceHost {
public:
    // Resolved (DesktopWorkspaceDeps::resolved).
    virtual const DesktopWorkspaceDeps& deps() const = 0;
    virtual const DesktopNavSection& section() const = 0;
    virtual const std::optional<QString>& selectedId() const = 0;
    virtual std::optional<Article> selectedArticle() const = 0;
    // The visible articles, then the full-text hits: the rows that keys and clicks select.
    virtual QList<Article> listedArticles() const = 0;
    virtual bool isListed(const QString& id) const = 0;
    // The user chose a row: the article a running reload was asked to select is no longer wanted.
    virtual void forgetRequestedArticle() = 0;

protected:
    ~DesktopWorkspaceHost() = default;
};
