#pragma once

#include "app/features/reader/reader_screen_inputs.h"

// Fills the slot of the reader's find in the article (the desktop reader's "文内查找").
void fillReaderSearchSlots(ReaderScreenSheets& sheets);
