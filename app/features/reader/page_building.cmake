# Building the article page, the translation files it reads, and the reader's assets.
target_sources(lumora_app PRIVATE
  article_page_builder.cpp article_page_builder.h
  page/byline_html.cpp page/byline_html.h
  format_note_timestamp.cpp format_note_timestamp.h
  page/html_escape.cpp page/html_escape.h
  http_url.cpp http_url.h
  page/leading_gallery.cpp page/leading_gallery.h
  page/reader_files.cpp page/reader_files.h
  page/reader_kernel_json.cpp page/reader_kernel_json.h
  page/reader_markdown.cpp page/reader_markdown.h
  page/reader_markdown_bounds.cpp page/reader_markdown_bounds.h
  translation/translation_store.cpp translation/translation_store.h)
target_link_libraries(lumora_app PRIVATE cmark_gfm_extensions)

# The page template, the page script and the two reader fonts, as ":/assets/reader/…". The fonts
# are large, so rcc writes them straight into an object file instead of a C++ array.
include(${PROJECT_SOURCE_DIR}/cmake/LumoraReaderFonts.cmake)
lumora_reader_fonts(_reader_fonts)
list(GET _reader_fonts 0 _reader_font_kai)
list(GET _reader_fonts 1 _reader_font_serif)
set(_reader_assets_qrc "${CMAKE_CURRENT_BINARY_DIR}/lumora_reader_assets.qrc")
file(CONFIGURE OUTPUT "${_reader_assets_qrc}" CONTENT [[<!DOCTYPE RCC>
<RCC version="1.0">
  <qresource prefix="/">
    <file alias="assets/reader/article.html">@PROJECT_SOURCE_DIR@/assets/reader/article.html</file>
    <file alias="assets/reader/article-kernel.js">@PROJECT_SOURCE_DIR@/assets/reader/article-kernel.js</file>
    <file alias="assets/reader/fonts/lxgw_wenkai.woff2">@_reader_font_kai@</file>
    <file alias="assets/reader/fonts/source_han_serif.woff2">@_reader_font_serif@</file>
  </qresource>
</RCC>
]] @ONLY)
qt_add_big_resources(_reader_assets_objects "${_reader_assets_qrc}" OPTIONS --no-compress)
add_dependencies(rcc_object_lumora_reader_assets lumora_reader_fonts)
# The object is made in this folder; the target below brings its rule into the build.
add_custom_target(lumora_reader_assets DEPENDS ${_reader_assets_objects})
add_dependencies(lumora_app lumora_reader_assets)
target_sources(lumora_app PRIVATE ${_reader_assets_objects})
