#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

// What a capture of a source page found: the article's title, author, publication date (as the page
// wrote it) and body as Markdown.
struct CaptureResult {
    QString title;
    QString author;
    QString published;
    QString markdown;
};

// How much a capture takes from one page. A larger page or body is refused: a body of tens of
// megabytes is more than the reader can show.
struct CaptureLimits {
    // The page's HTML as it came (its text while it still loads or when scripts built it).
    qint64 maxPageBytes = qint64(32) * 1024 * 1024;
    // The extracted body, as Markdown.
    qint64 maxBodyCharacters = 5'000'000;
};

// The page scripts that extract a loaded page's main content as Markdown. They run in an isolated
// script world of the page, so the page's own scripts can neither see nor replace them; the last
// one defines `__captureExtract()`, which returns the JSON text that decodeCaptureResult reads.
class CaptureExtractor {
public:
    // Reads one asset by its name; throws when it cannot. Runs off the UI thread.
    using AssetReader = std::function<QString(const QString& name)>;

    // The three assets in the order they are joined.
    static const QStringList& assetNames();
    // "\n;", between the assets.
    static const QString& separator();
    // The call of the function the joined script defines, with the limits it holds a page to.
    static QString extractCall(const CaptureLimits& limits = {});

    // Without a reader, the assets come from the application's resources (":/" + name).
    explicit CaptureExtractor(AssetReader reader = {});

    // The joined script. The first success is kept for the life of this extractor (the app's root
    // owns one for the process); a failure keeps nothing, so the next capture reads again, and
    // reaches the caller.
    [[nodiscard]] QCoro::Task<QString> combinedScript();

    // True when the title is not empty and the Markdown holds at least 50 characters that are not
    // white space.
    static bool looksValid(const QString& markdown, const QString& title);

private:
    AssetReader reader_;
    std::optional<QString> combined_;
};

// The page function's result: its text (decodeJsResult) must be a JSON object whose `ok` is the
// boolean true and whose title and Markdown pass looksValid; each field is taken as text (missing
// or null: ""). Anything else gives nothing.
std::optional<CaptureResult> decodeCaptureResult(const QVariant& raw);

// What keeps a page's article from the reader, as the page scripts saw it when they found none.
enum class CaptureObstacle { none, signIn, cookieWall, tooLarge };

// A page function's result without article: `tooLarge` true, or its `wall`, "login" or "cookie";
// anything else is none.
CaptureObstacle captureObstacleOf(const QVariant& raw);
