# Sources of the reader's selection layer: the selection controller and its bubble with handles,
# the highlight style strip, the screen's highlights and the reader's snack bar.
target_sources(lumora_app PRIVATE
  selection/highlight_style_strip.cpp selection/highlight_style_strip.h
  selection/reader_highlights.cpp selection/reader_highlights.h
  reader_screen_selection.cpp
  selection/reader_selection.cpp selection/reader_selection.h
  selection/reader_selection_controller.cpp selection/reader_selection_controller.h
  selection/reader_selection_bubble.cpp selection/reader_selection_bubble.h
  reader_snack_bar.cpp reader_snack_bar.h
  selection/waterdrop_handle_painter.cpp selection/waterdrop_handle_painter.h)
