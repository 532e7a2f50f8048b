# The source page with its capture, and the content editor: the capture rules on their own, the
# source page in a real web view against a local fake site, and the reader's ways to both.
lumora_add_test(original_web_test
  SOURCES capture_extractor_test.cpp
          original_web_fixture.h
          original_web_screen_test.cpp
          original_web_screenshots_test.cpp
          reader_original_test.cpp
  LIBRARIES lumora_app_test_support Qt6::Test Qt6::WebEngineWidgets PkgConfig::CPP_HTTPLIB LONG)

# Saving a link with no parse server: the hidden page reads the pages of a local sample site.
lumora_add_test(page_reading_test
  SOURCES page_reading_test.cpp
  LIBRARIES lumora_app_test_support Qt6::Test Qt6::WebEngineWidgets PkgConfig::CPP_HTTPLIB LONG)
