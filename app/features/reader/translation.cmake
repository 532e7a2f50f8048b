# The article translation: the service that translates block by block through the chat client,
# and the reader's translation mode with its byline entry.
target_sources(lumora_app PRIVATE
  translation/translation_service.cpp translation/translation_service.h
  translation/translate_entry.cpp translation/translate_entry.h
  translation/reader_translation.cpp translation/reader_translation.h)
