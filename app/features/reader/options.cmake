# Sources of this part of the reader: options, skins and font families; Markdown blocks, language
# detection and the stable hash of the translation.
target_sources(lumora_app PRIVATE
  options/reader_font_family.cpp options/reader_font_family.h
  options/reader_options.cpp options/reader_options.h
  options/reader_appearance.cpp options/reader_appearance.h
  options/reader_skin.cpp options/reader_skin.h
  translation/language_detector.cpp translation/language_detector.h
  translation/markdown_block_splitter.cpp translation/markdown_block_splitter.h
  translation/markdown_text.cpp translation/markdown_text.h
  translation/stable_hash.cpp translation/stable_hash.h)
