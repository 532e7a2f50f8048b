# Sources of the reader's thoughts and article notes: the note panel and its cards, the reader's
# side of writing, editing and deleting them, and the glyphs the panel shares with the bubble.
target_sources(lumora_app PRIVATE
  reader_glyphs.cpp reader_glyphs.h
  reader_note_panel.cpp reader_note_panel.h
  reader_note_panel_cards.cpp reader_note_panel_cards.h
  reader_screen_notes.cpp reader_notes.h)
