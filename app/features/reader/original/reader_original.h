#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

class ReaderHost;

// The reader's ways to the article's source page and to its content editor.
class ReaderOriginal final : public QObject {
    Q_OBJECT
public:
    explicit ReaderOriginal(ReaderHost& host);

    // The page's "查看原文 ↗": the source page without capture; "原文链接不可用" when the URL is not
    // http(s).
    void openOriginalUrl();
    // The page's "内容不完整？重新抓取": after "重新抓取这篇？" is confirmed, the source page with capture
    // and replace on; once it closed, whatever happened there, the article is reloaded from the top.
    [[nodiscard]] QCoro::Task<> recaptureFromWeb();
    // "编辑文章": the content editor; after a save the page is rebuilt from the new body at the top.
    [[nodiscard]] QCoro::Task<> editArticleContent();

private:
    // The URL is one the source page can open; else the reader says it is not.
    bool sourcePageAvailable();

    ReaderHost& host_;
};
