# Sources of this part of the reader: options, skins and font families; Markdown blocks, language
# detection and the stable hash of the translation.
target_sources(lumora_app PRIVATE
  reader_font_family.cpp reader_font_family.h
  reader_options.cpp reader_options.h
  reader_skin.cpp reader_skin.h)
