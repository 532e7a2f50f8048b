# Tests of the reader's selection layer: its pure parts, the reader screen against fake pages over
# a real database, and a thin set on the real web view.
lumora_add_test(reader_selection_test
  SOURCES reader_screen_fixture.h
          reader_selection_test.cpp
          reader_screen_selection_test.cpp
          reader_selection_webview_test.cpp
  LIBRARIES lumora_app_test_support Qt6::Test LONG)
