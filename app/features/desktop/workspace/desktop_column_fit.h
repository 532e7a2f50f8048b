#pragma once

// The workspace's fixed column widths and the least the reader column keeps. Wide windows give
// every column its width; where they do not fit, opening the inspector collapses the sidebar,
// and while it is open the list pane gives way (it hides) before the reader would get narrower.
inline constexpr int kDesktopInspectorWidth = 310;
inline constexpr int kDesktopReaderMinWidth = 360;

// Whether the reader keeps its least width in `width` beside the columns shown.
bool desktopReaderFits(int width, bool sidebar, bool listPane, bool inspector);
