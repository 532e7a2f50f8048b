# Sharing the whole article: the card's paragraphs, file names and layout, the PNG it becomes, the
# sheet with a scripted save dialog, and the reader opening it.
lumora_add_test(reader_share_test
  SOURCES reader_screen_fixture.h
          reader_share_test.cpp
  LIBRARIES lumora_app_test_support Qt6::Test LONG)
