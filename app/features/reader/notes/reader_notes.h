#pragma once

#include "app/features/reader/reader_screen_inputs.h"

// Fills the slots of the reader's own note work: the bubble's "写想法", a click on a mark (the
// note panel) and the capsule's "写想法" (a note on the whole article).
void fillReaderNoteSlots(ReaderScreenSheets& sheets);

// The note sheet's button for a new text.
inline const QString kPublishNoteLabel = QStringLiteral("发布");
