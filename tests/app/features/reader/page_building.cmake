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

# The Markdown renderer under libFuzzer for a bounded number of inputs, where clang is installed:
# scripts/fuzz builds it apart (preset "fuzz") and fails on a crash, a broken bound or a slow input.
find_program(LUMORA_CLANGXX clang++)
if(LUMORA_CLANGXX)
  add_test(NAME reader_markdown_fuzz COMMAND ${PROJECT_SOURCE_DIR}/scripts/fuzz 3000)
  # Started first: it builds the fuzz target before it runs.
  set_tests_properties(reader_markdown_fuzz PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77 COST 1000)
endif()
