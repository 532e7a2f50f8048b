# Tests of this part of the reader: the custom font store, its sheet, and the typography sheet over
# a reader screen with a fake page.
lumora_add_test(reader_typography_test
  SOURCES custom_font_fixture.h
          custom_font_store_test.cpp
          custom_font_sheet_test.cpp
          typography_sheet_test.cpp
  LIBRARIES lumora_app_test_support Qt6::Test)
