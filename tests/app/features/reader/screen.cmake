# Tests of this part of the reader: the reader screen and the pushed reader against fake pages over
# a real database, and a thin end-to-end set on the real web view.
lumora_add_test(reader_screen_test
  SOURCES reader_screen_fixture.h
          reader_screen_test.cpp
          reader_navigation_test.cpp
          reader_screen_webview_test.cpp
          reader_desktop_pane_test.cpp
  LIBRARIES lumora_app_test_support Qt6::Test LONG)
