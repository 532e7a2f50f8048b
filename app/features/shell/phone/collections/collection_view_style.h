#pragma once

#include "account/src/ui/hover_button.h"
#include "app/core/theme/app_theme.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class Preferences;

// How the collections tab lays out its cards: one column of digests or a two-column gallery.
enum class CollectionViewStyle { digest, grid };

// The stored name of a style, and the style a stored text names (none for anything else).
QString collectionViewStyleName(CollectionViewStyle style);
std::optional<CollectionViewStyle> collectionViewStyleNamed(const QString& name);

// The chosen style kept in the preferences under "pref_collection_view_style".
class CollectionViewStyleStore {
public:
    static inline const QString kKey = QStringLiteral("pref_collection_view_style");

    explicit CollectionViewStyleStore(Preferences& preferences)
        : preferences_(preferences)
    {}

    // The stored style; none when absent or unknown.
    std::optional<CollectionViewStyle> read() const;
    // Throws when the file cannot be written.
    void write(CollectionViewStyle style);

private:
    Preferences& preferences_;
};

// One option of the view-style sheet: the style's icon tile, title and subtitle, and a check at the
// end while it is the current style. Its text is the title.
class CollectionViewStyleOption : public HoverButton {
    Q_OBJECT
public:
    CollectionViewStyleOption(CollectionViewStyle style, bool current, const AppThemeRoles& roles,
                              QWidget* parent = nullptr);

    CollectionViewStyle style() const { return style_; }
    bool current() const { return current_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CollectionViewStyle style_;
    bool current_;
    AppThemeRoles roles_;
    QString subtitle_;
};

// The sheet "合集视图" over the window of `context`; the chosen style, none when closed otherwise.
[[nodiscard]] QCoro::Task<std::optional<CollectionViewStyle>>
showCollectionViewStyleSheet(QWidget* context, CollectionViewStyle current, AppTheme theme);
