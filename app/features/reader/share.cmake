# Sources of sharing the whole article: the share card, its themes, the sheet and the reader's
# share controller.
target_sources(lumora_app PRIVATE
  share/share_card_theme.cpp share/share_card_theme.h
  share/share_format.cpp share/share_format.h
  share/article_share_card.cpp share/article_share_card.h
  share/png_strip_writer.cpp share/png_strip_writer.h
  share/article_share_sheet.cpp share/article_share_sheet.h
  share/reader_share.cpp share/reader_share.h)
target_link_libraries(lumora_app PRIVATE PNG::PNG)
