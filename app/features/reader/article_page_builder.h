#pragma once

#include "account/src/utils/user_facing_error.h"
#include "app/features/library/article.h"
#include "app/features/reader/reader_options.h"
#include "app/features/reader/translation/translation_store.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class Preferences;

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
    // entry out. Called once on the UI thread, never after the build was superseded. Unset: no
    // entry.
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

// The article's content file is gone, or lies outside the application-support folder (a path
// from outside that the page may not be built beside).
class ArticleBodyNotInLibrary : public UserFacingError {
public:
    explicit ArticleBodyNotInLibrary(const QString& description);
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
// into the article's folder. File work and rendering run off the UI thread.
class ArticlePageBuilder {
public:
    // `supportDir` is the application-support folder; `preferences` must outlive every build.
    // The assets are read by name ("assets/reader/article.html", …) under `assetRoot`: the
    // application's resources, or a folder in tests.
    ArticlePageBuilder(QString supportDir, Preferences& preferences,
                       QString assetRoot = QStringLiteral(":/"));
    // A build still running ends with ArticlePageSuperseded.
    ~ArticlePageBuilder();
    ArticlePageBuilder(const ArticlePageBuilder&) = delete;
    ArticlePageBuilder& operator=(const ArticlePageBuilder&) = delete;

    // Starts a build and supersedes any earlier one of this builder. Fails with
    // ArticleBodyMissing (nothing logged), ArticlePageSuperseded, or any other error after
    // logging it (tag "Reader", "open reader failed for "<title>""), ArticleBodyNotInLibrary
    // among them; nothing is written then.
    [[nodiscard]] QCoro::Task<PreparedArticlePage> prepare(ArticlePageRequest request);

    struct Shared;

private:
    QString supportDir_;
    Preferences& preferences_;
    QString assetRoot_;
    std::shared_ptr<Shared> shared_;
};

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
