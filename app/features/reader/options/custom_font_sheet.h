#pragma once

#include "account/src/ui/hover_button.h"
#include "account/src/ui/vask_style.h"
#include "app/features/reader/options/custom_font_store.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QTimer;
class QVBoxLayout;
class VaskSheetScope;

// Asks the user for one font file (ttf, otf, woff, woff2); none when nothing was picked.
using CustomFontPicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* context)>;

// The platform's file dialog, limited to the four font formats, opened without blocking.
[[nodiscard]] QCoro::Task<std::optional<QString>> pickCustomFontFile(QWidget* context);

struct CustomFontSheetServices {
    // Shows a short message over the window of the widget; empty: none is shown.
    std::function<void(QWidget* context, const QString& text)> toast;
    // Empty: the platform's file dialog.
    CustomFontPicker pickFile;
};

// The "导入字体文件" button: filled in the reader's red; while an import runs it shows a small
// white spinner in place of its label and does not react.
class CustomFontImportButton final : public HoverButton {
    Q_OBJECT
public:
    explicit CustomFontImportButton(QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool busy_ = false;
    int spinAngle_ = 0;
    QTimer* spin_;
};

// The content of the "我的字体" sheet: the imported fonts, each with a sample line in its own font,
// the current one checked and every other one with a delete button; the import button below. Tapping
// a font closes the sheet with its file name; an import closes it with the new file's name.
class CustomFontSheet final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kSample = QStringLiteral("Lumora · Aa 永远相信美好的事情即将发生");
    static inline const QString kFormatToast = QStringLiteral("暂不支持该文件格式，请选择 ttf/otf/woff 字体");
    static inline const QString kFailedToast = QStringLiteral("导入失败，请重试");

    // `style` is the sheet's own, that of the window it opens over.
    CustomFontSheet(VaskSheetScope& scope, CustomFontStore& store, std::optional<QString> selectedFile,
                    CustomFontSheetServices services, VaskStyle style, QWidget* parent = nullptr);

    // None while loading.
    const std::optional<QList<CustomFontMeta>>& fonts() const { return fonts_; }
    const std::optional<QString>& selected() const { return selected_; }
    bool isImporting() const { return importing_; }
    CustomFontImportButton* importButton() const { return importButton_; }
    // The row of `fileName`, null when it is not listed.
    QWidget* rowOf(const QString& fileName) const;

    // A row was tapped: the font becomes current and the sheet closes with its name.
    void choose(const QString& fileName);
    // Reads the list again and loads the preview fonts it lacks, one after the other.
    [[nodiscard]] QCoro::Task<> reload();
    // Picks a file, imports it and closes the sheet with its name; failures end in a toast.
    [[nodiscard]] QCoro::Task<> importPicked();
    // Asks before deleting the font, then deletes it and reloads.
    [[nodiscard]] QCoro::Task<> confirmDelete(CustomFontMeta meta);

private:
    void redraw();
    void redrawContent();

    VaskSheetScope& scope_;
    QPointer<CustomFontStore> store_;
    CustomFontSheetServices services_;
    VaskStyle style_;
    std::optional<QList<CustomFontMeta>> fonts_;
    std::optional<QString> selected_;
    bool importing_ = false;
    QWidget* content_;
    QVBoxLayout* contentLayout_;
    CustomFontImportButton* importButton_;
};

// Shows "我的字体" over the window of `context` and completes with the file name of the font chosen
// or imported in it; none when it was closed otherwise.
[[nodiscard]] QCoro::Task<std::optional<QString>> showCustomFontSheet(QWidget* context,
                                                                      std::optional<QString> selectedFile,
                                                                      CustomFontStore& store,
                                                                      CustomFontSheetServices services);
