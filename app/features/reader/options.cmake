# Sources of this part of the reader: options, skins and font families; Markdown blocks, language
# detection and the stable hash of the translation.
target_sources(lumora_app PRIVATE
  reader_font_family.cpp reader_font_family.h
  reader_options.cpp reader_options.h
  options/reader_appearance.cpp options/reader_appearance.h
  reader_skin.cpp reader_skin.h
  translation/language_detector.cpp translation/language_detector.h
  translation/markdown_block_splitter.cpp translation/markdown_block_splitter.h
  translation/markdown_text.cpp translation/markdown_text.h
  translation/stable_hash.cpp translation/stable_hash.h)
