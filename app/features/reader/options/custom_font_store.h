#pragma once

#include "account/src/utils/user_facing_error.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class Clock;
class Preferences;

// One imported font.
struct CustomFontMeta {
    // The copy's name inside the custom fonts folder.
    QString fileName;
    QString displayName;
    QDateTime importedAt;

    friend bool operator==(const CustomFontMeta& a, const CustomFontMeta& b) = default;
};

// A file whose extension is none of the accepted font formats.
class CustomFontFormatError : public UserFacingError {
public:
    explicit CustomFontFormatError(const QString& extension);
};

// The user's imported fonts: their files in the custom fonts folder and their list, newest first,
// in the preferences. Fonts stay on this machine. Only names of the import's own form (base-36
// digits, a dot, an accepted extension) are ever joined to the folder: a stored name that points
// elsewhere is neither listed, read nor deleted.
class CustomFontStore : public QObject {
    Q_OBJECT
public:
    static inline const QString kListKey = QStringLiteral("content_reader.custom_fonts.v1");
    // Shown for a stored font without a name.
    static inline const QString kDefaultDisplayName = QStringLiteral("字体");
    static inline const QString kPreviewFamilyPrefix = QStringLiteral("UserPreview-");

    // Compared after lower-casing: ttf, otf, woff, woff2.
    static const QStringList& acceptedExtensions();
    // A file name the store could have made: base-36 digits, ".", an accepted extension.
    static bool isImportedFileName(const QString& fileName);
    // `value` in base 36 with digits and lower-case letters.
    static QString toBase36(quint64 value);
    static QString previewFamilyOf(const QString& fileName);

    // `directory` is the custom fonts folder; the preferences and the clock outlive the store.
    CustomFontStore(QString directory, Preferences& preferences, Clock& clock, QObject* parent = nullptr);

    const QString& directory() const { return directory_; }

    // The stored list in stored order. Empty when nothing is stored and, as a whole, when the text
    // is no JSON array of objects or any item lacks a text "fileName" or holds another type where
    // a text belongs. A missing "displayName" reads as "字体", a missing or unreadable
    // "importedAt" as the epoch. Items whose name is not of the import's form are left out.
    [[nodiscard]] QCoro::Task<QList<CustomFontMeta>> list() const;
    // Copies the file (off the UI thread) into the folder as the current time in microseconds in
    // base 36 and its lower-cased extension, then lists it first. Throws CustomFontFormatError for
    // an extension that is not accepted; any other failure leaves the list and the folder as they
    // were.
    [[nodiscard]] QCoro::Task<CustomFontMeta> importFont(QString sourcePath);
    // Deletes the file when it is there and the name is of the import's form, then stores the list
    // without that name's entries.
    [[nodiscard]] QCoro::Task<> deleteFont(QString fileName);
    // The font's path when the name is of the import's form and the file exists.
    std::optional<QString> resolveFile(const QString& fileName) const;
    // Registers the font's preview family unless this process has it already; nothing when the
    // file is missing or cannot be loaded.
    [[nodiscard]] QCoro::Task<> ensurePreviewLoaded(CustomFontMeta meta) const;

private:
    void saveAll(const QList<CustomFontMeta>& fonts);

    QString directory_;
    Preferences& preferences_;
    Clock& clock_;
};
