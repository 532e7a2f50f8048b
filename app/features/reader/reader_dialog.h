#pragma once

#include "app/core/theme/app_theme.h"
#include "app/features/library/article.h"
#include "app/features/library/widgets/article_delete_sheet.h"
#include "app/features/reader/options/reader_options.h"

#include <QCoro/QCoroTask>
#include <any>
#include <functional>
#include <optional>

class QWidget;

// The theme of the reader's dialogs and sheets, from the skin and not from the application's paper
// theme: the dark theme of the night paper theme over a dark skin, else the light theme of the
// pure white one.
AppTheme readerDialogTheme(const ReaderOptions& options);

// A reader dialog as its content sees it.
class ReaderDialogScope {
public:
    virtual ~ReaderDialogScope() = default;
    // Closes the dialog; its caller receives `value` (nothing when empty).
    virtual void close(std::any value = {}) = 0;
    // The theme the dialog is drawn in.
    virtual const AppTheme& theme() const = 0;
};

// Builds the dialog's content; the dialog owns what it returns.
using ReaderDialogBuilder = std::function<QWidget*(ReaderDialogScope&)>;

// Shows a modal dialog over the window of `context`, built inside the reader's dialog theme for
// `options`; completes with the value it was closed with, empty when it was dismissed (Escape, its
// window closed, the window of `context` going away).
[[nodiscard]] QCoro::Task<std::any> showReaderDialogValue(QWidget* context, ReaderOptions options,
                                                          ReaderDialogBuilder builder);

// As above, with the value as a T; absent when dismissed or closed with another type.
template <typename T>
[[nodiscard]] QCoro::Task<std::optional<T>> showReaderDialog(QWidget* context, ReaderOptions options,
                                                             ReaderDialogBuilder builder)
{
    const std::any value = co_await showReaderDialogValue(context, std::move(options), std::move(builder));
    std::optional<T> typed;
    if (const T* held = std::any_cast<T>(&value))
        typed = *held;
    co_return typed;
}

// The library's delete sheet for one article, filled with the skin's background and drawn in the
// reader's dialog theme; cancel when it is dismissed.
[[nodiscard]] QCoro::Task<ArticleDeleteDecision>
showReaderArticleDeleteSheet(Article article, QWidget* context, ReaderOptions options,
                             AnnotationStore& annotationStore);

// A delete confirmation in the reader's dialog theme: the title, the message, "取消" in faded ink
// and "删除" filled in the reader's red. True only for "删除"; any other close answers no.
[[nodiscard]] QCoro::Task<bool> confirmReaderDeletion(QWidget* context, ReaderOptions options, QString title,
                                                      QString message);
