#pragma once

#include "app/features/library/page_reader.h"

#include <chrono>

class CaptureExtractor;
class QWebEngineProfile;

struct HiddenPageReaderOptions {
    // Where the pages load; null: the shared persistent site profile (the user's own cookies).
    QWebEngineProfile* profile = nullptr;
    // Until the page, redirects included, has loaded.
    std::chrono::milliseconds loadTimeout = std::chrono::seconds(20);
    // After the load, how long a page without a readable article is asked again: some pages put
    // their article in with scripts.
    std::chrono::milliseconds settleTime = std::chrono::seconds(4);
    std::chrono::milliseconds retryInterval = std::chrono::milliseconds(250);
};

// Reads a page in a web page nobody sees, of the site profile the source page and the clipper use,
// and extracts its article with the same page scripts as the source page's capture. Reads run side
// by side, each in a page of its own, and never block the UI thread.
class HiddenPageReader final : public PageReader {
public:
    // `extractor` must outlive the reader.
    explicit HiddenPageReader(CaptureExtractor& extractor, HiddenPageReaderOptions options = {});

    // The page is read at the address it ends on after redirects. Fails with ParseException: time-out,
    // a page that does not load, a sign-in or cookie wall, or no article in the page.
    [[nodiscard]] QCoro::Task<ParseResult> read(QString url) override;

private:
    CaptureExtractor& extractor_;
    HiddenPageReaderOptions options_;
};
