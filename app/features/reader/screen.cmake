# Sources of this part of the reader: the reader screen with its page, chrome and layers, the
# pushed reader, and the pane the desktop workspace hosts.
target_sources(lumora_app PRIVATE
  reader_chrome.cpp reader_chrome.h
  reader_navigation.cpp reader_navigation.h
  reader_screen.cpp reader_screen.h
  reader_screen_inputs.h
  reader_screen_layers.cpp reader_screen_layers.h
  reader_screen_page.cpp)
