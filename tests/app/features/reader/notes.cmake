# Tests of the reader's thoughts and article notes: the note panel on its own, and the reader
# screen against fake pages over a real database.
lumora_add_test(reader_notes_test
  SOURCES reader_screen_fixture.h
          reader_note_panel_test.cpp
          reader_screen_notes_test.cpp
  LIBRARIES lumora_app_test_support Qt6::Test LONG)
