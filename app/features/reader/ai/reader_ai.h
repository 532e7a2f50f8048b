#pragma once

#include "app/features/reader/reader_screen_inputs.h"

#include <QCoro/QCoroTask>
#include <functional>

class AiService;
class AppToast;
class AnnotationStore;
class Clock;
class ReaderScreen;
class SettingsController;

// What the reader's assistant and outline sheets work with; everything outlives the readers.
struct ReaderAiServices {
    const AiService* ai = nullptr;
    // The app's settings controller; null while none exists (the sheets then do not open).
    std::function<SettingsController*()> settings;
    // Makes the "ait-" ids.
    AnnotationStore* annotationStore = nullptr;
    Clock* clock = nullptr;
    AppToast* toast = nullptr;
};

// Fills the slots of the bubble's "AI解读", the note panel's "AI解读" and "继续追问", and the
// byline's "AI导读".
void fillReaderAiSlots(ReaderScreenSheets& sheets, ReaderAiServices services);

// The selection's passage in the assistant sheet, with the conversation of the highlight it lies
// on; every change of the conversation is stored on that highlight or on a query anchor made for
// the passage (one for the whole conversation). Completes when the sheet closes.
[[nodiscard]] QCoro::Task<> startAiExplainFromSelection(ReaderScreen& reader, ReaderAiServices services);
// The highlight's latest conversation in the assistant sheet, stored on that highlight.
[[nodiscard]] QCoro::Task<> continueAiOnHighlight(ReaderScreen& reader, QString highlightId,
                                                  ReaderAiServices services);
// The outline sheet over the article's body, with the reader's kept outline; finished outlines are
// kept by the reader, answers saved as article notes through it.
[[nodiscard]] QCoro::Task<> openArticleOutlineSheet(ReaderScreen& reader, ReaderAiServices services);
