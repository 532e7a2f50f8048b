# Tests of this part of the reader: reading progress, engagement and reading sessions against a
# real database; the embed controller against the fake page bridge; the reader dialogs.
lumora_add_test(reader_progress_test
  SOURCES reader_progress_fixture.h
          reader_progress_tracker_test.cpp
          reading_engagement_test.cpp
          reading_session_recorder_test.cpp
          reader_embed_controller_test.cpp
          reader_dialog_test.cpp
  LIBRARIES lumora_app_test_support Qt6::Test)
