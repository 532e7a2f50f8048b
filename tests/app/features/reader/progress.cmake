# Tests of this part of the reader: reading progress, engagement and reading sessions against a
# real database; the embed controller against the fake page bridge; the reader dialogs.
lumora_add_test(reader_progress_test
  SOURCES ${PROJECT_SOURCE_DIR}/tests/app/core/database/database_test_support.cpp
          ${PROJECT_SOURCE_DIR}/tests/app/features/library/repository_fixture.cpp
          fake_reader_bridge.cpp fake_reader_bridge.h
          reader_progress_fixture.h
          reader_progress_tracker_test.cpp
          reading_engagement_test.cpp
          reading_session_recorder_test.cpp
          reader_embed_controller_test.cpp
          reader_dialog_test.cpp
  LIBRARIES lumora_app SQLite::SQLite3 Qt6::Network Qt6::Test)
