# The article translation: the service against the fake chat service in its translation mode, and
# the reader's translation mode over a real database with fake pages.
lumora_add_test(translation_test
  SOURCES translation/translation_service_test.cpp
  LIBRARIES lumora_app_test_support Qt6::Network)
lumora_add_test(reader_translation_test
  SOURCES reader_screen_fixture.h
          reader_screen_translation_test.cpp
  LIBRARIES lumora_app_test_support Qt6::Test Qt6::Network LONG)
