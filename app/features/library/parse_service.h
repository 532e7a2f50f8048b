#pragma once

#include "app/features/library/article_source.h"
#include "app/features/library/parse_result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class HttpClient;
class PageReader;
class QNetworkAccessManager;

// The addresses and time-outs of the parse roads.
struct ParseServiceOptions {
    // A parse server; requests go to its "/lumora/parse". Empty: pages are read on this machine by
    // `pageReader`.
    QString apiBaseUrl = {};
    // Jike's public post interface; requests go to its "/1.0/…".
    QString jikeApiBaseUrl = {};
    // Each bounds a whole request as well as each of its phases: a server that trickles bytes
    // cannot keep a save waiting.
    std::chrono::milliseconds apiTimeout = std::chrono::seconds(30);
    std::chrono::milliseconds jikeTimeout = std::chrono::seconds(10);
    // The most a reply may hold, counted as it arrives: the image cap.
    qint64 maxReplyBytes = qint64(30) << 20;
    // Reads pages where no parse server is set; must outlive the service. Null: such a parse fails
    // with a reason to try again later.
    PageReader* pageReader = nullptr;

    // The build's addresses (CMake cache variables) with the standard time-outs.
    static ParseServiceOptions fromBuild();
    // These options with the parse server set in the settings file ("pref_parse_server_url") in
    // place of the build's; a blank setting keeps the build's.
    ParseServiceOptions withServerFrom(const QString& preferredServerUrl) const;
};

// A post named by a Jike URL.
struct JikePostRef {
    QString id;
    bool repost = false;

    bool operator==(const JikePostRef&) const = default;
};

// Turns the URL of a web page into an article, and owns the URL rules that every way into the
// library shares. Jike posts are read from Jike's public interface; everything else, and a Jike
// post whose direct read fails, goes to the parse server when one is set, else is read on this
// machine (PageReader).
class ParseService {
public:
    // `network` must outlive the service.
    explicit ParseService(QNetworkAccessManager& network,
                          ParseServiceOptions options = ParseServiceOptions::fromBuild());
    ~ParseService();
    ParseService(const ParseService&) = delete;
    ParseService& operator=(const ParseService&) = delete;

    // The one URL normalisation of the system: tracking parameters dropped, Jike's mobile host
    // replaced by its desktop host, the fragment kept. The parameters that stay keep their spelling
    // byte for byte, so one page gives one key with or without tracking parameters. A text that is
    // no URL with a scheme and a host comes back trimmed.
    static QString normalizeUrl(const QString& text);
    // The form in which every URL is logged: normalised, without user info and without parameters
    // that name a credential (token, password, session…).
    static QString urlForLog(const QString& text);
    // The first http or https URL in a pasted text, without trailing punctuation.
    static std::optional<QString> extractUrl(const QString& text);
    // The trimmed text begins with "http://" or "https://" (case as written).
    static bool looksLikeUrl(const QString& text);
    // The post that the path of a Jike URL names, if it names one.
    static std::optional<JikePostRef> parseJikePath(const QString& path);

    // Fails with ParseException only.
    [[nodiscard]] QCoro::Task<ParseResult> parse(QString url);

private:
    QCoro::Task<ParseResult> parseJikeDirect(JikePostRef post);
    QCoro::Task<ParseResult> parseViaApi(QString url);
    QCoro::Task<ParseResult> parseLocally(QString url);

    std::unique_ptr<HttpClient> apiClient_;
    bool viaServer_;
    PageReader* pageReader_;
    std::unique_ptr<HttpClient> jikeClient_;
};

// Gives every single line break of a plain-text post a hard break (two trailing spaces), outside
// code fences and but for the last line.
QString hardenPlainTextNewlines(const QString& markdown);
// The text the reader renders: posts of Jike, Weibo, X and Coolapk get hard line breaks.
QString normalizeMarkdownForRender(ArticleSource source, const QString& markdown);
