#pragma once

#include "app/features/library/article.h"
#include "app/features/reader/reader_screen_inputs.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class ArticleRepository;
class ReaderScreen;

// Where a pushed reader opens.
struct ArticleReaderRequest {
    std::optional<double> initialScrollPercent;
    std::optional<QString> initialSearchQuery;
};

// Opens the source page of an article without body so that the user can capture it, and answers
// whether a body was captured. The original web view fills this in once it exists.
using OriginalCaptureOpener = std::function<QCoro::Task<bool>(QWidget* context, Article article)>;

// What opening a reader works with; the repository is required and outlives the reader.
struct ReaderNavigationServices {
    ArticleRepository* repository = nullptr;
    // Empty: no capture has arrived yet, and an article without body is answered "not captured".
    OriginalCaptureOpener captureOriginal;
    // What the pushed reader works with.
    ReaderScreenServices screen;
};

// The pushed reader: a page over the whole window of its context, closed by the reader's back
// button or by Escape (which the reader may refuse). It deletes itself when it closes.
class ReaderRoute final : public QWidget {
    Q_OBJECT
public:
    ReaderRoute(QWidget* window, ReaderScreenConfig config, ReaderScreenServices services);
    ~ReaderRoute() override;

    ReaderScreen* screen() const { return screen_; }
    // Closes the page now; the reader saves its progress as it goes.
    void pop();
    // What Escape does: pops unless the reader refuses.
    void systemBack();

Q_SIGNALS:
    // Once, when the page closes or goes away with its window.
    void popped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void announcePopped();

    ReaderScreen* screen_;
    bool popped_ = false;
};

// Shows the reader for `article` over the window of `context` at once and returns its page.
ReaderRoute* pushArticleReader(QWidget* context, const Article& article, ArticleReaderRequest request,
                               ReaderScreenServices services);

// Opens the reader for `article` over the window of `context` and completes when it is closed.
// An article without body whose URL is http(s) first goes to the capture of its source page; the
// reader opens only when that captured a body, the article read again has one, and `context`
// still exists. Any other article without body opens the reader with the reason it is missing.
[[nodiscard]] QCoro::Task<> openArticleReader(QWidget* context, Article article, ArticleReaderRequest request,
                                              ReaderNavigationServices services);
