#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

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

private:
    ReaderHost& host_;
};
