# Sources of this part of the reader: the typography sheet and panel, and the user's own fonts
# with their store, preview registration and sheet.
target_sources(lumora_app PRIVATE
  custom_font_loader.cpp custom_font_loader.h
  custom_font_sheet.cpp custom_font_sheet.h
  custom_font_store.cpp custom_font_store.h
  typography_panel.cpp typography_panel.h
  typography_sheet.cpp typography_sheet.h)
