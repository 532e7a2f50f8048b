#pragma once

#include "app/features/desktop/desktop_nav_section.h"
#include "app/features/library/article.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The window's three layouts, widest first.
enum class DesktopLayoutMode { ThreePane, TwoPane, CompactMobile };

// 1100 and wider: three panes; 760 up to 1100: two panes; narrower: the phone tab shell.
DesktopLayoutMode desktopLayoutModeForWidth(double width);

// The articles a library view lists, in their shown order; `articles` is left unchanged.
QList<Article> filterAndSortDesktopArticles(const QList<Article>& articles, const DesktopNavSection& section,
                                            const QSet<QString>& collectionArticleIds, const QString& query);

// The article to select after a reload: a plain reload keeps an article that still exists, a
// change of section moves to the first listed article unless the selected one is listed too.
std::optional<QString> resolveSelectedAfterReload(const std::optional<QString>& previousId,
                                                  const QList<Article>& allArticles, bool navigation,
                                                  const QList<Article>& visibleArticles);

// The article to select after an arrow key; the list does not wrap.
std::optional<QString> nextSelectionAfterMove(const QList<Article>& visibleArticles,
                                              const std::optional<QString>& currentId, int step);
