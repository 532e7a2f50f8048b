# Sources of the reader's find in the article: the search bar and the reader's search mode.
target_sources(lumora_app PRIVATE
  reader_search_bar.cpp reader_search_bar.h
  reader_screen_search.cpp reader_search.h)
