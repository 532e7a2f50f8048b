/*
 * Converts the reader's options to preference entries and to the JSON object for the page, and
 * builds the paths and URLs of the font folders. The theme acts on copies: resolveReaderOptions
 * puts the night skin in for drawing, and acceptReaderOptionsChange puts the chosen skin back
 * before a change is kept. The custom font's name is loaded as stored and checked only when
 * readerCustomFontUrl joins it to a folder.
 */
#include "app/features/reader/options/reader_options.h"

#include "account/src/utils/preferences.h"
#include "account/src/utils/utf8.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A stored number; a text that is no finite number counts as missing, so a damaged value can
// never reach the page as NaN.
std::optional<double> readDouble(const Preferences& preferences, const QString& key)
{
    const std::optional<QString> text = preferences.getString(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void writeDouble(Preferences& preferences, const QString& key, double value)
{
    // The shortest text that reads back as the same double.
    preferences.setString(key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

// Takes the options by value: a save is often started without waiting, from a value that is
// gone before the task ends.
QCoro::Task<> writeOptions(ReaderOptions options, Preferences& preferences)
{
    preferences.setString(ReaderOptions::kSkinKey, options.skin().id());
    writeDouble(preferences, ReaderOptions::kFontSizeKey, options.fontSize());
    writeDouble(preferences, ReaderOptions::kLineHeightKey, options.lineHeight());
    // Written as false whatever the options hold; toJsObject sends the same constant.
    preferences.setBool(ReaderOptions::kNotesVisibleKey, false);
    preferences.setString(ReaderOptions::kFontFamilyKey, options.fontFamily());
    // Never removed: the name is found again when the user returns to the custom family.
    if (options.customFontFile())
        preferences.setString(ReaderOptions::kCustomFontFileKey, *options.customFontFile());
    // Nothing is awaited; this statement makes the function a coroutine. QCoro starts tasks at
    // once, so the values are set by the time the caller has the task.
    co_return;
}

// Only a bare file name may be joined to the custom fonts folder; the stored name must not
// reach a file elsewhere.
bool isPlainFileName(const QString& name)
{
    // Looser than the font store's own form: "My Font.ttf" passes, while "a/b.ttf" and ".." do
    // not.
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(u'\0'));
}

} // namespace

ReaderOptions ReaderOptions::copyWith(const ReaderOptionsChanges& changes) const
{
    // Values are copied without a range check; the font size is clamped only in loadFromPrefs.
    ReaderOptions copy = *this;
    if (changes.skin)
        copy.skin_ = *changes.skin;
    if (changes.fontSize)
        copy.fontSize_ = *changes.fontSize;
    if (changes.lineHeight)
        copy.lineHeight_ = *changes.lineHeight;
    if (changes.fontFamily)
        copy.fontFamily_ = *changes.fontFamily;
    if (changes.customFontFile)
        copy.customFontFile_ = *changes.customFontFile;
    return copy;
}

QCoro::Task<ReaderOptions> ReaderOptions::loadFromPrefs(Preferences& preferences)
{
    ReaderOptions options;
    options.skin_ = ReaderSkin::byId(preferences.getString(kSkinKey).value_or(ReaderSkin::paper.id()));
    // The default stands in for a missing or unreadable size, while a readable one outside the
    // range moves to the nearer limit.
    options.fontSize_ = std::clamp(readDouble(preferences, kFontSizeKey).value_or(kDefaultFontSize),
                                   kMinFontSize, kMaxFontSize);
    options.lineHeight_ = readDouble(preferences, kLineHeightKey).value_or(kDefaultLineHeight);
    const std::optional<QString> family = preferences.getString(kFontFamilyKey);
    options.fontFamily_ = family && ReaderFontFamily::isValid(*family) ? *family : ReaderFontFamily::system;
    options.customFontFile_ = preferences.getString(kCustomFontFileKey);
    co_return options;
}

QCoro::Task<> ReaderOptions::saveToPrefs(Preferences& preferences) const
{
    // Not a coroutine itself: *this is copied during the call, so the options may be destroyed
    // while the task is still held.
    return writeOptions(*this, preferences);
}

nlohmann::ordered_json ReaderOptions::toJsObject(double topInset, double bottomInset) const
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["background"] = utf8(readerColorToHex(skin_.background()));
    object["color"] = utf8(readerColorToHex(skin_.textColor()));
    object["fontSize"] = fontSize_;
    object["lineHeight"] = lineHeight_;
    object["pagePadding"] = kPagePadding;
    object["fontFamily"] = utf8(fontFamily_);
    object["isDark"] = skin_.isDark();
    object["notesVisible"] = false;
    object["topInset"] = topInset;
    object["bottomInset"] = bottomInset;
    return object;
}

QColor readerAccentColor(const ReaderOptions& options)
{
    return readerAccentColor(options.skin().isDark());
}

QString readerColorToHex(const QColor& color)
{
    // Masks off the alpha byte, then pads: red 0, green 10, blue 255 gives "AFF" and so "#000AFF".
    const QRgb rgb = color.rgb() & 0xFFFFFFu;
    return u"#"_s + QString::number(rgb, 16).toUpper().rightJustified(6, u'0');
}

ReaderOptions resolveReaderOptions(const ReaderOptions& options, PaperTheme theme)
{
    if (theme == PaperTheme::night)
        return options.copyWith({.skin = ReaderSkin::night});
    return options;
}

ReaderOptions acceptReaderOptionsChange(const ReaderOptions& current, const ReaderOptions& requested,
                                        PaperTheme theme)
{
    // The request may carry the night skin that was only drawn, so `current` must be the chosen
    // options, not the resolved ones. With paper chosen, a new font size under night keeps paper.
    if (theme == PaperTheme::night)
        return requested.copyWith({.skin = current.skin()});
    return requested;
}

QString readerFolder(const QString& supportDir)
{
    return QDir(supportDir).filePath(u"reader"_s);
}

QString readerFontsFolder(const QString& supportDir)
{
    return QDir(readerFolder(supportDir)).filePath(u"fonts"_s);
}

QString readerCustomFontsFolder(const QString& supportDir)
{
    // For "/data" this gives "/data/reader/fonts/custom"; the path is only composed, no folder is
    // created.
    return QDir(readerFontsFolder(supportDir)).filePath(u"custom"_s);
}

QString readerFontsBaseUri(const QString& folderPath)
{
    QString path = QDir(folderPath).absolutePath();
    // Without the final slash a relative URL would replace the last folder instead of going below
    // it: "a.ttf" against ".../fonts" resolves beside that folder.
    if (!path.endsWith(u'/'))
        path += u'/';
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

std::optional<QString> readerCustomFontUrl(const ReaderOptions& options, const QString& customFontsDir)
{
    const std::optional<QString>& name = options.customFontFile();
    // An empty folder has to be refused, because QDir takes an empty path as the working
    // directory.
    if (!name || customFontsDir.isEmpty() || !isPlainFileName(*name))
        return std::nullopt;
    const QString path = QDir(customFontsDir).absoluteFilePath(*name);
    // A font deleted since it was chosen gives no URL. The font family is not looked at, so a URL
    // can come back while another family is active.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

nlohmann::ordered_json readerPageOptions(const ReaderOptions& effective, double topInset, double bottomInset,
                                         const QString& fontsBaseUri, const QString& customFontsDir)
{
    nlohmann::ordered_json object = effective.toJsObject(topInset, bottomInset);
    // Both font keys are left out when there is no value, not sent as empty text or null.
    if (!fontsBaseUri.isEmpty())
        object["fontsBaseUri"] = utf8(fontsBaseUri);
    if (const std::optional<QString> url = readerCustomFontUrl(effective, customFontsDir))
        object["customFontUrl"] = utf8(*url);
    return object;
}
