#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class DesktopWorkspaceHost;

// What the workspace's list has selected: one article, which the reader shows, or several rows
// selected together (Shift/Ctrl-click) with the selected article among them. A choice of the
// user's outranks the article a running reload was asked to select. `changed` asks for one
// rebuild.
class DesktopWorkspaceSelection final : public QObject {
    Q_OBJECT
public:
    explicit DesktopWorkspaceSelection(DesktopWorkspaceHost& host);

    const std::optional<QString>& selectedId() const { return selectedId_; }
    // Rows selected together, in list order, the selected article among them; empty while one
    // row or none is selected.
    const QStringList& multiSelection() const { return multiSelection_; }

    // Selects one row, ending a selection of several.
    void select(const QString& id);
    // Ctrl-click: the row joins the selection, or leaves it when it is in.
    void toggle(const QString& id);
    // Shift-click: every listed row from the selected article to this one.
    void extendTo(const QString& id);
    // Arrow keys: only in a library view; the list does not wrap.
    void move(int step);
    // Enter in the search field: selects the first listed article when the selection is not listed.
    void commitSearch();

    // The workspace's own moves of the selection (a reload's choice, an article opened), without
    // a signal; a selection of several stays.
    void setSelectedQuietly(std::optional<QString> id) { selectedId_ = std::move(id); }
    // Ends a selection of several, without a signal.
    void clearMultiSelection() { multiSelection_.clear(); }
    // After the listed rows changed: rows no longer listed leave the selection of several; one row
    // left is a plain selection.
    void dropUnlisted();

Q_SIGNALS:
    void changed();

private:
    DesktopWorkspaceHost& host_;
    std::optional<QString> selectedId_;
    QStringList multiSelection_;
};
