#pragma once

#include "app/features/reader/reader_page_messages.h"

class ReaderScreen;

// Where the page's messages go in the reader: each to the tool that handles it (the progress, the
// selection, find, the gallery, the translation, the source page, the notes), so the screen carries
// no handler per message.
class ReaderMessageRouting final : public ReaderPageListener {
public:
    explicit ReaderMessageRouting(ReaderScreen& screen);

    void onScrollDelta(double delta, double scrollY) override;
    void onTap() override;
    void onProgress(double percent) override;
    void onTitleLongPress() override;
    void onSelection(const ReaderSelectionMessage& message) override;
    void onSelectionRect(const ReaderSelectionRectMessage& message) override;
    void onHighlightClicked(const QString& id) override;
    void onNoteCardTapped(const ReaderNoteCardTap& tap) override;
    void onSearchState(const ReaderSearchState& state) override;
    void onImageTap(const ReaderImageTap& tap) override;
    void onOpenAiOutline() override;
    void onTranslateTap() override;
    void onOpenOriginal() override;
    void onRecapture() override;

private:
    ReaderScreen& screen_;
};
