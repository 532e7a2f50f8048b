#pragma once

#include "app/features/desktop/desktop_nav_section.h"
#include "app/features/desktop/workspace/desktop_workspace_seams.h"
#include "app/features/library/article.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// Where failures the workspace does not catch are logged: the application's error zone.
inline const QString kDesktopWorkspaceErrorZone = QStringLiteral("ContentOrlo");

// The tag of the workspace's own log records.
inline const QString kDesktopWorkspaceLogTag = QStringLiteral("DesktopWorkspace");

// Runs `task` without a waiter; a failure is logged under kDesktopWorkspaceErrorZone.
void runDesktopWorkspaceTask(QCoro::Task<> task);

// What the workspace's parts (its columns, selection, full-text search, reloads, …) ask of the state that
// holds them. Each part keeps its own state and reaches the rest of the workspace only through
// this; the state makes the parts with itself and hands their signals on as its own `changed`.
class DesktopWorkspaceHost {
public:
    // Resolved (DesktopWorkspaceDeps::resolved).
    virtual const DesktopWorkspaceDeps& deps() const = 0;
    virtual const DesktopNavSection& section() const = 0;
    // The search text as typed.
    virtual const QString& query() const = 0;
    virtual const std::optional<QString>& selectedId() const = 0;
    virtual std::optional<Article> selectedArticle() const = 0;
    // The visible articles, then the full-text hits: the rows that keys and clicks select.
    virtual QList<Article> listedArticles() const = 0;
    virtual bool isListed(const QString& id) const = 0;
    // The user chose a row: the article a running reload was asked to select is no longer wanted.
    virtual void forgetRequestedArticle() = 0;

    // Every loaded article.
    virtual const QList<Article>& articles() const = 0;
    // Reads the library for the reload of `generation` and stores what it read, unless the section
    // shown changed meanwhile.
    [[nodiscard]] virtual QCoro::Task<> readLibrary(quint64 generation) = 0;
    // The recycle bin counted again outside a reload.
    virtual void setRecycleBinCount(int count) = 0;

protected:
    ~DesktopWorkspaceHost() = default;
};
