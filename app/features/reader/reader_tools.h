#pragma once

#include <memory>

class ReaderAssistant;
class ReaderDetails;
class ReaderFind;
class ReaderGallery;
class ReaderNotesController;
class ReaderOriginal;
class ReaderSelectionController;
class ReaderShare;
class ReaderTranslation;

// The reader's tools, each a controller of its own folder that owns its state and reaches the
// screen through ReaderHost. The screen makes them with itself and lets them go in the reverse
// order; the sheets the root fills reach them through ReaderScreen::tools().
struct ReaderTools {
    std::unique_ptr<ReaderSelectionController> selection;
    std::unique_ptr<ReaderFind> find;
    std::unique_ptr<ReaderGallery> gallery;
    std::unique_ptr<ReaderShare> share;
    std::unique_ptr<ReaderDetails> details;
    std::unique_ptr<ReaderOriginal> original;
    std::unique_ptr<ReaderTranslation> translation;
    std::unique_ptr<ReaderAssistant> assistant;
    // The thoughts, the article notes and the note panel.
    std::unique_ptr<ReaderNotesController> notes;
};
