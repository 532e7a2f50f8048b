#pragma once

#include "account/src/ui/vask_sheet_host.h"
#include "app/features/reader/options/custom_font_sheet.h"
#include "app/features/reader/options/reader_options.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>

class Clock;
class Preferences;
class ReaderScreen;
class TypographyPanel;

// What the typography sheet and the custom font entry work with; everything outlives the reader.
struct TypographySheetServices {
    Preferences* preferences = nullptr;
    Clock* clock = nullptr;
    // Shows a short message over the window of the widget.
    std::function<void(QWidget* context, const QString& text)> toast;
    // The imported fonts' folder (the reader's "reader/fonts/custom").
    QString customFontsDir;
    // Empty: the platform's file dialog.
    CustomFontPicker pickFontFile;
};

// The typography sheet: rising from the bottom of the reader over a light barrier, in the colours
// of the reader's effective skin, with the header "排版", its close button and the typography panel.
// Every change goes through the reader (saved and pushed to the page) and the sheet draws itself
// again from the reader's options as they then are.
class TypographySheet final : public VaskSheetHost {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 640;
    static constexpr qreal kRadius = 20;
    static constexpr int kBarrierAlpha = 26; // black at 10 %

    TypographySheet(ReaderScreen& reader, TypographySheetServices services);

    // The panel shown now.
    TypographyPanel* typographyPanel() const;
    // Draws the body again from the reader's effective options.
    void redraw();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void change(const ReaderOptions& options);
    void tapCustomFont();

    QPointer<ReaderScreen> reader_;
    TypographySheetServices services_;
    QColor fill_;
    QColor text_;
};

// Opens the sheet over `reader` (after dismissing its selection) and completes when it closes.
[[nodiscard]] QCoro::Task<> openTypographySheet(ReaderScreen& reader, TypographySheetServices services);

// The reader's own custom font store, made on first use and kept for the reader's life.
CustomFontStore& readerFontStore(ReaderScreen& reader, const TypographySheetServices& services);

// "我的" in the typography panel. Without imported fonts, or while the custom family is in use
// already, the "我的字体" sheet opens and what is chosen or imported in it is applied. Otherwise the
// reader's custom font when it is listed, else the newest, is applied with no sheet.
[[nodiscard]] QCoro::Task<> handleCustomFontTap(ReaderScreen& reader, TypographySheetServices services);
