# Sources of the reader's find in the article: the search bar and the find controller.
target_sources(lumora_app PRIVATE
  find/reader_search_bar.cpp find/reader_search_bar.h
  find/reader_find.cpp find/reader_find.h
  find/reader_search.h)
