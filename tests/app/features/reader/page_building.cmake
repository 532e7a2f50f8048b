# Tests of this part of the reader: building the article page, its safe Markdown, the page-side
# JSON forms and the translation files.
lumora_add_test(reader_page_building_test
  SOURCES page_building/article_page_builder_test.cpp
          page_building/kernel_json_test.cpp
          page_building/page_pieces_test.cpp
          page_building/reader_markdown_test.cpp
          page_building/reader_markdown_bounds_test.cpp
          page_building/translation_store_test.cpp
  LIBRARIES lumora_app)
