#pragma once

#include "app/features/library/widgets/article_delete_sheet.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>

class ReaderHost;
struct ReaderScreenSheets;

// The top bar's "文章详情与更多" (the detail sheet) and a tap on the page's article notes (the
// notes screen).
void fillReaderDetailSlots(ReaderScreenSheets& sheets);

// What the detail sheet's links reach in the rest of the reader.
struct ReaderDetailActions {
    std::function<void()> findInText;
    std::function<void()> openOriginal;
    std::function<void()> editContent;
    std::function<void()> share;
    // The pushed reader asks to be closed.
    std::function<void()> close;
};

// The reader's detail sheet: what it is opened with and what the reader does with its answers.
class ReaderDetails final : public QObject {
    Q_OBJECT
public:
    ReaderDetails(ReaderHost& host, ReaderDetailActions actions);

    // The detail sheet over the reader with the article as shown, its counts and collections;
    // completes when it closes. Star and status come back as stored; a status set there stands
    // when the reader is left without reading further.
    [[nodiscard]] QCoro::Task<> openArticleDetailSheet();
    // Recycles or purges the article; the pushed reader then closes, the embedded one stays until
    // the workspace shows the article it selects next.
    [[nodiscard]] QCoro::Task<> deleteArticleFromDetail(ArticleDeleteDecision decision);

private:
    bool live() const;

    ReaderHost& host_;
    ReaderDetailActions actions_;
};
