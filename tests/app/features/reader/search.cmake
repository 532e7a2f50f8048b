# Tests of the reader's find in the article: the bar's counter, and the reader screen against fake
# pages over a real database.
lumora_add_test(reader_search_test
  SOURCES reader_screen_fixture.h
          reader_screen_search_test.cpp
  LIBRARIES lumora_app_test_support Qt6::Test LONG)
# The image gallery: its pure parts, the viewer with local files and a fake image host, and the
# reader screen opening it.
lumora_add_test(reader_gallery_test
  SOURCES reader_screen_fixture.h
          reader_gallery_test.cpp
  LIBRARIES lumora_app_test_support Qt6::Test PkgConfig::CPP_HTTPLIB LONG)
