# Tests of this part of the reader: options and skins; Markdown blocks, language detection and the
# stable hash.
lumora_add_test(reader_options_test
  SOURCES reader_options_test.cpp
          translation/language_detector_test.cpp
          translation/markdown_block_splitter_test.cpp
          translation/stable_hash_test.cpp
  LIBRARIES lumora_app)
