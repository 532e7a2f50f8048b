# Tests of this part of the reader: the reader screen and the pushed reader against fake pages over
# a real database, and a thin end-to-end set on the real web view.
lumora_add_test(reader_screen_test
  SOURCES ${PROJECT_SOURCE_DIR}/tests/app/core/database/database_test_support.cpp
          ${PROJECT_SOURCE_DIR}/tests/app/features/library/repository_fixture.cpp
          fake_reader_bridge.cpp fake_reader_bridge.h
          reader_screen_fixture.h
          reader_screen_test.cpp
          reader_navigation_test.cpp
          reader_screen_webview_test.cpp
          reader_desktop_pane_test.cpp
  LIBRARIES lumora_app SQLite::SQLite3 Qt6::Network Qt6::Test)
