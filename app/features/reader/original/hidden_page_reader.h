#pragma once

#include "app/features/library/page_reader.h"
#include "app/features/reader/original/capture_extractor.h"

#include <chrono>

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
    // Each run of the capture scripts in the page: a page whose own script never returns keeps
    // them from running at all.
    std::chrono::milliseconds scriptTimeout = std::chrono::seconds(15);
    // The whole read, from the first load to the article.
    std::chrono::milliseconds readTimeout = std::chrono::seconds(60);
    CaptureLimits limits = {};
};

// Reads a page in a web page nobody sees, of the site profile the source page and the clipper use,
// and extracts its article with the same page scripts as the source page's capture. Reads run side
// by side, each in a page of its own, and never block the UI thread.
class HiddenPageReader final : public PageReader {
public:
    // `extractor` must outlive the reader.
    explicit HiddenPageReader(CaptureExtractor& extractor, HiddenPageReaderOptions options = {});

    // The page is read at the address it ends on after redirects. Fails with ParseException: time-out,
    // a page that does not load, a sign-in or cookie wall, no article in the page, a page or body
    // beyond the limits, or a page script past its deadline. A read that fails lets go of its
    // page, and with it the page's renderer.
    [[nodiscard]] QCoro::Task<ParseResult> read(QString url) override;

private:
    CaptureExtractor& extractor_;
    HiddenPageReaderOptions options_;
};
