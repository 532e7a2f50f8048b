#pragma once

struct ReaderScreenSheets;

// The top bar's "文章详情与更多" (the detail sheet) and a tap on the page's article notes (the
// notes screen).
void fillReaderDetailSlots(ReaderScreenSheets& sheets);
