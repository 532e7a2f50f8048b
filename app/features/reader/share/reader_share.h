#pragma once

struct ReaderScreenSheets;

// The capsule's "分享": the share sheet over the reader, with the article as it is shown.
void fillReaderShareSlots(ReaderScreenSheets& sheets);
