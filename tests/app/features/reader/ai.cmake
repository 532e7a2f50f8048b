# Tests of the reader's AI assistant and outline: the two conversations against the fake chat
# service, the sheets, and the reader storing threads and outline notes over a real database.
lumora_add_test(reader_ai_test
  SOURCES reader_ai_fixture.h
          reader_screen_fixture.h
          reader_ai_conversation_test.cpp
          reader_screen_ai_test.cpp
          ai_answer_view_test.cpp
  LIBRARIES lumora_app_test_support Qt6::Test Qt6::Network LONG)
