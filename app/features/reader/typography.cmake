# Sources of this part of the reader: the typography sheet and panel, and the user's own fonts
# with their store, preview registration and sheet.
target_sources(lumora_app PRIVATE
  options/custom_font_loader.cpp options/custom_font_loader.h
  options/custom_font_sheet.cpp options/custom_font_sheet.h
  options/custom_font_store.cpp options/custom_font_store.h
  options/painted_text.cpp options/painted_text.h
  options/typography_panel.cpp options/typography_panel.h
  options/typography_sheet.cpp options/typography_sheet.h)
