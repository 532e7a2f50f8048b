#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

struct Highlight;
class ReaderHost;
struct ReaderScreenSheets;

// The capsule's "分享": the share sheet over the reader, with the article as it is shown.
void fillReaderShareSlots(ReaderScreenSheets& sheets);

// Sharing the whole article from the reader: the body, the highlights and the article notes as
// they stand, handed to the share sheet in the reader's skin.
class ReaderShare final : public QObject {
    Q_OBJECT
public:
    explicit ReaderShare(ReaderHost& host);

    // The share sheet with the article, its body, highlights and article notes; completes when
    // the sheet closes.
    [[nodiscard]] QCoro::Task<> openArticleShareSheet();

    // The article's title to the clipboard, with "已复制标题" (a long press on the page's title).
    void copyArticleTitle();
    // A quote to the clipboard, with "已复制原文到剪贴板".
    void copyQuote(const QString& text);
    // A highlight's quote with the article's title, through the system's share.
    void shareQuote(const Highlight& highlight);
    void shareText(const QString& text);

private:
    ReaderHost& host_;
};
