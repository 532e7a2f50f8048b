# The detail sheet and the article notes screen: their counts and texts on their own, and both
# screens over a real database, opened from the reader with a fake page.
lumora_add_test(reader_details_test
  SOURCES reader_screen_fixture.h
          article_detail_facts_test.cpp
          article_detail_sheet_test.cpp
          article_notes_screen_test.cpp
          reader_details_screenshots_test.cpp
  LIBRARIES lumora_app_test_support Qt6::Test LONG)
