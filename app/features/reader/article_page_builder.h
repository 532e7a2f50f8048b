#pragma once

#include "account/src/utils/user_facing_error.h"
#include "app/features/library/article.h"
#include "app/features/library/article_folder.h"
#include "app/features/reader/options/reader_options.h"
#include "app/features/reader/translation/translation_store.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class Preferences;

using DataDirResolver = std::function<QCoro::Task<QString>()>;

// Which text a page shows and what is known of its translation, as one build decided it.
struct ArticleTranslationState {
    std::optional<TranslationMeta> meta{};
    bool showingTranslation = false; // the page shows content.zh.md
    bool translationExists = false;  // a usable content.zh.md exists
};

// What the reader hands a page build.
struct ArticlePageRequest {
    Article article{};
    // The reader's options as chosen (not resolved against the paper theme).
    ReaderOptions options{};
    // Where the page opens, 0 to 1; written into the page for its first layout.
    double restorePercent = 0.0;
    // The reader was opened at a position (the desktop inspector, a note): never in Chinese then.
    bool openedAtAnchor = false;
    // The text of the header's translate entry for the state this build decided; none leaves the
    // entry out. Called at most once, on the page builders' pool: it may read nothing the UI
    // thread changes. Unset: no entry.
    std::function<std::optional<QString>(const ArticleTranslationState&)> translateEntry{};
};

// A built page: render.html written, and what the reader keeps for the page's life.
struct PreparedArticlePage {
    // The folder the bridge may read from (the application-support folder) and the page file.
    QString readAccessFolder;
    QString renderHtmlPath;
    QString articleFolder;
    // The file URL of the reader fonts folder, ending in "/", and the custom fonts folder.
    QString fontsBaseUri;
    QString customFontsDir;
    // The request's options, with the family "system" when a custom font was chosen but its file
    // is gone; that change is already being saved.
    ReaderOptions options;
    bool fellBackToSystemFont = false;
    ArticleTranslationState translation;
    // The image sources shown as the leading gallery (gallery notes only).
    QStringList galleryImages;
    // The title in the header and the page's title element.
    QString displayTitle;
    // The Chinese text is shown but has no translated title yet: the reader may fetch one.
    bool needsTitleProbe = false;
};

// The article has no content file (a bare link whose body was never fetched).
class ArticleBodyMissing : public UserFacingError {
public:
    ArticleBodyMissing();
};

// The article's "content.md" is not in its folder of the library, cannot be read, or the folder
// or file leads outside the library (a link).
class ArticleContentUnavailable : public UserFacingError {
public:
    explicit ArticleContentUnavailable(const QString& description);
};

// Any other failure of a build, with a message for the user; what() says what went wrong.
class ArticlePageFailed : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// A later build on the same builder started, or the builder went away: this one stopped without
// writing the page and its result must not be shown.
class ArticlePageSuperseded : public std::runtime_error {
public:
    ArticlePageSuperseded();
};

// Builds the reader's page for one article: refreshes the page template and script (and, once,
// the two reader fonts) in "<support>/reader", decides between the source text and its Chinese
// translation, renders the Markdown safely and writes "render.html" with a copy of the page script
// into the article's folder. The article's folder is always "<data dir>/articles/<id>" (see
// ArticleFolder), whatever path its row stores; nothing is read or written anywhere else. A file
// that already holds what a build would write is not written again. File work and rendering run on
// a thread pool of the page builders' own, never on the UI thread nor on Qt's global pool. Text that
// would take the Markdown parser long is shown as plain text (MarkdownBounds), with one notice at the
// top of the body.
class ArticlePageBuilder {
public:
    // `supportDir` is the application-support folder and `dataDir` gives the library's data
    // directory; `preferences` must outlive every build. The assets are read by name
    // ("assets/reader/article.html", …) under `assetRoot`: the application's resources, or a
    // folder in tests.
    ArticlePageBuilder(QString supportDir, DataDirResolver dataDir, Preferences& preferences,
                       QString assetRoot = QStringLiteral(":/"));
    // A build still running ends with ArticlePageSuperseded.
    ~ArticlePageBuilder();
    ArticlePageBuilder(const ArticlePageBuilder&) = delete;
    ArticlePageBuilder& operator=(const ArticlePageBuilder&) = delete;

    // Starts a build and supersedes any earlier one of this builder: the earlier one ends at once
    // with ArticlePageSuperseded, without waiting for work it has running. Fails with
    // ArticleBodyMissing (nothing logged), ArticlePageSuperseded, or, after logging the cause
    // (tag "Reader", "open reader failed for "<title>""), ArticleContentUnavailable or
    // ArticlePageFailed.
    [[nodiscard]] QCoro::Task<PreparedArticlePage> prepare(ArticlePageRequest request);

    struct Shared;

private:
    QString supportDir_;
    DataDirResolver dataDir_;
    Preferences& preferences_;
    QString assetRoot_;
    std::shared_ptr<Shared> shared_;
};

// Refreshes the reader's files in "<support>/reader" as a build does and writes there
// "blank.html": the page template with no article, which a web view can load before any article is
// opened and then take each article in place. Blocking file work, never on the UI thread. Returns
// the page's path; throws ReaderFileWriteError or std::runtime_error when a file cannot be written.
QString writeBlankReaderPage(const QString& supportDir, const QString& assetRoot = QStringLiteral(":/"));

// The page's pieces that replace the template's placeholders.
struct ArticlePageParts {
    QString galleryHtml;
    QString headerHtml;
    QString footerOriginalHtml;
    QString footerRecaptureHtml;
    QString bodyHtml;
    double restorePercent = 0.0;
    QString displayTitle;
};

// Fills "<!--GALLERY-->", "<!--HEADER-->", "<!--FOOTER-ORIGINAL-->", "<!--FOOTER-RECAPTURE-->",
// "<!--BODY-->", "<!--RESTORE-->" (a script setting window.__restorePercent) and
// "<title>article</title>" (the escaped display title), every occurrence. The template is read
// once from start to end, so text put in is never taken for a placeholder.
QString fillArticleTemplate(const QString& pageTemplate, const ArticlePageParts& parts);

// A number as the page's scripts read it: the shortest text that reads back the same, with ".0"
// for a whole number ("0.0", "0.35"); not finite gives "0.0".
QString decimalText(double value);
