#pragma once

// The workspace's column widths and the least the reader column keeps: a width that still reads
// as a page (about 24 characters a line). Wide windows give every column its width; where they do
// not fit, the inspector gives way first and narrows down to its least width; then opening it
// collapses the sidebar, and while it is open the list pane gives way (it hides) before the reader
// would get narrower.
inline constexpr int kDesktopInspectorWidth = 310;
inline constexpr int kDesktopInspectorMinWidth = 260;
inline constexpr int kDesktopReaderMinWidth = 440;

// Whether the reader keeps its least width in `width` beside the columns shown, the inspector at
// its least width.
bool desktopReaderFits(int width, bool sidebar, bool listPane, bool inspector);

// The inspector's width in `width` beside the columns shown: its full width where the reader keeps
// its least width beside it, else narrower, down to its least width.
int desktopInspectorWidth(int width, bool sidebar, bool listPane);
