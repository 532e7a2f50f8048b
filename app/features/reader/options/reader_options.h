#pragma once

#include "app/core/theme/paper_theme.h"
#include "app/features/reader/options/reader_font_family.h"
#include "app/features/reader/options/reader_skin.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

class Preferences;

// What ReaderOptions::copyWith replaces; a field left out keeps its value. A custom font file
// cannot be cleared this way.
struct ReaderOptionsChanges {
    std::optional<ReaderSkin> skin = std::nullopt;
    std::optional<double> fontSize = std::nullopt;
    std::optional<double> lineHeight = std::nullopt;
    std::optional<QString> fontFamily = std::nullopt;
    std::optional<QString> customFontFile = std::nullopt;
};

// The reader's colours and typography: one value for the whole application, kept in the
// preferences. A default-constructed value holds the defaults used before the store is read.
class ReaderOptions {
public:
    static constexpr double kDefaultFontSize = 18.0;
    static constexpr double kMinFontSize = 14.0;
    static constexpr double kMaxFontSize = 24.0;
    static constexpr double kDefaultLineHeight = 1.8;
    static constexpr double kPagePadding = 24.0;

    static inline const QString kSkinKey = QStringLiteral("content_reader.options.v2.skin");
    static inline const QString kFontSizeKey = QStringLiteral("content_reader.options.v2.fontSize");
    static inline const QString kLineHeightKey = QStringLiteral("content_reader.options.v2.lineHeight");
    static inline const QString kNotesVisibleKey = QStringLiteral("content_reader.options.v2.notesVisible");
    static inline const QString kFontFamilyKey = QStringLiteral("content_reader.options.v2.fontFamily");
    static inline const QString kCustomFontFileKey =
        QStringLiteral("content_reader.options.v2.customFontFile");

    ReaderOptions() = default;

    const ReaderSkin& skin() const { return skin_; }
    // Logical pixels, 14 to 24 when read from the store.
    double fontSize() const { return fontSize_; }
    // A multiple of the font size.
    double lineHeight() const { return lineHeight_; }
    // Always 24.
    double pagePadding() const { return kPagePadding; }
    // One of the ReaderFontFamily ids.
    const QString& fontFamily() const { return fontFamily_; }
    // File name of an imported font inside the custom fonts folder.
    const std::optional<QString>& customFontFile() const { return customFontFile_; }
    // Always false.
    bool notesVisible() const { return false; }

    ReaderOptions copyWith(const ReaderOptionsChanges& changes) const;

    // Reads the stored options; bad or missing values fall back to the defaults (the font size
    // is clamped to 14..24, an unknown family gives "system"). Never fails.
    [[nodiscard]] static QCoro::Task<ReaderOptions> loadFromPrefs(Preferences& preferences);
    // Writes the skin id, font size, line height, notesVisible false, the family and, only when
    // set, the custom font file, in this order. A store that cannot be written fails the task.
    [[nodiscard]] QCoro::Task<> saveToPrefs(Preferences& preferences) const;

    // The first ten keys of the page options object, in the page's order: background, color,
    // fontSize, lineHeight, pagePadding, fontFamily, isDark, notesVisible, topInset, bottomInset.
    nlohmann::ordered_json toJsObject(double topInset, double bottomInset) const;

    friend bool operator==(const ReaderOptions& a, const ReaderOptions& b) = default;

private:
    ReaderSkin skin_ = ReaderSkin::paper;
    double fontSize_ = kDefaultFontSize;
    double lineHeight_ = kDefaultLineHeight;
    QString fontFamily_ = ReaderFontFamily::system;
    std::optional<QString> customFontFile_ = std::nullopt;
};

// The reader's accent on the options' skin.
QColor readerAccentColor(const ReaderOptions& options);

// "#" and the colour's red, green and blue as six upper-case hex digits; the alpha is dropped.
QString readerColorToHex(const QColor& color);

// The options everything draws with: the night skin while the paper theme is night, else the
// options themselves. The stored choice is never the resolved one.
ReaderOptions resolveReaderOptions(const ReaderOptions& options, PaperTheme theme);

// What a change asked for becomes while `theme` is in force: under the night paper theme the
// skin of `current` is kept, so a skin tapped in the dark never reaches the store.
ReaderOptions acceptReaderOptionsChange(const ReaderOptions& current, const ReaderOptions& requested,
                                        PaperTheme theme);

// The reader's folders: "reader" directly under the application-support folder, its fonts in
// "reader/fonts" and the user's imported fonts in "reader/fonts/custom".
QString readerFolder(const QString& supportDir);
QString readerFontsFolder(const QString& supportDir);
QString readerCustomFontsFolder(const QString& supportDir);

// The file URL of `folderPath` with a trailing "/", percent-encoded where needed.
QString readerFontsBaseUri(const QString& folderPath);

// The file URL of the options' custom font when one is named, the name is a plain file name and
// that file exists in `customFontsDir`; nothing otherwise, whatever the family.
std::optional<QString> readerCustomFontUrl(const ReaderOptions& options, const QString& customFontsDir);

// The whole page options object: toJsObject of `effective`, then "fontsBaseUri" when not empty
// and "customFontUrl" when readerCustomFontUrl finds the font (an empty folder looks nowhere).
nlohmann::ordered_json readerPageOptions(const ReaderOptions& effective, double topInset, double bottomInset,
                                         const QString& fontsBaseUri, const QString& customFontsDir);
