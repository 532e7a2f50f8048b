# Sources of the reader's selection layer: the selection and its bubble with handles, the
# highlight style strip, and the reader's snack bar.
target_sources(lumora_app PRIVATE
  highlight_style_strip.cpp highlight_style_strip.h
  reader_screen_selection.cpp
  reader_selection.cpp reader_selection.h
  reader_selection_bubble.cpp reader_selection_bubble.h
  reader_snack_bar.cpp reader_snack_bar.h
  waterdrop_handle_painter.cpp waterdrop_handle_painter.h)
