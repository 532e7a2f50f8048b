# Sources of this part of the reader: the reader screen with its page, chrome and layers, the
# pushed reader, and the pane the desktop workspace hosts.
target_sources(lumora_app PRIVATE
  reader_chrome.cpp reader_chrome.h
  reader_navigation.cpp reader_navigation.h
  reader_embedding.cpp reader_embedding.h
  reader_screen.cpp reader_screen.h
  reader_host.h reader_screen_inputs.h reader_tools.h
  reader_screen_layers.cpp reader_screen_layers.h
  reader_screen_page.cpp)
# The detail sheet and the reader's detail controller.
target_sources(lumora_app PRIVATE
  details/article_detail_facts.cpp details/article_detail_facts.h
  details/article_detail_sheet.cpp details/article_detail_sheet.h
  details/reader_details.cpp details/reader_details.h)
