# Sources of the reader's thoughts and article notes: the note panel with its cards and controller,
# the thoughts and the article notes controllers, the screen's side of them, and the glyphs the
# panel shares with the bubble.
target_sources(lumora_app PRIVATE
  reader_glyphs.cpp reader_glyphs.h
  notes/reader_note_panel.cpp notes/reader_note_panel.h
  notes/reader_note_panel_cards.cpp notes/reader_note_panel_cards.h
  notes/reader_note_panel_controller.cpp notes/reader_note_panel_controller.h
  notes/reader_article_notes.cpp notes/reader_article_notes.h
  notes/reader_thoughts.cpp notes/reader_thoughts.h
  notes/reader_notes_controller.cpp notes/reader_notes_controller.h
  notes/reader_notes.cpp notes/reader_notes.h
  reader_screen_notes.cpp)
# The article notes screen: every note on one article on a page of its own.
target_sources(lumora_app PRIVATE
  notes_screen/article_notes_text.cpp notes_screen/article_notes_text.h
  notes_screen/notes_markdown_view.cpp notes_screen/notes_markdown_view.h
  reader_card_parts.cpp reader_card_parts.h
  notes_screen/article_notes_screen.cpp notes_screen/article_notes_screen.h
  notes_screen/article_notes_screen_actions.cpp)
