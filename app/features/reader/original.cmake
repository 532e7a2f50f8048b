# The source page with its capture, the hidden page that reads links being saved with the same
# extraction, and the editor of an article's body.
target_sources(lumora_app PRIVATE
  original/article_content_editor_screen.cpp original/article_content_editor_screen.h
  original/capture_extractor.cpp original/capture_extractor.h
  original/hidden_page_reader.cpp original/hidden_page_reader.h
  original/original_web_page.cpp original/original_web_page.h
  original/original_web_screen.cpp original/original_web_screen.h
  original/original_web_capture_bar.cpp original/original_web_capture_bar.h
  window_page_route.cpp window_page_route.h
  original/reader_original.cpp original/reader_original.h)

# The capture's page scripts as ":/assets/clipper/…": the two npm packages pinned in
# assets/package.json (installed by scripts/setup, never committed) copied in at build time, and
# our glue.
set(_clipper_modules "${PROJECT_SOURCE_DIR}/assets/node_modules")
set(_clipper_out "${CMAKE_CURRENT_BINARY_DIR}/clipper")
set(_clipper_defuddle "${_clipper_out}/defuddle.browser.js")
set(_clipper_turndown "${_clipper_out}/turndown.browser.js")
add_custom_command(OUTPUT "${_clipper_defuddle}" "${_clipper_turndown}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${_clipper_out}"
  COMMAND ${CMAKE_COMMAND} -E copy "${_clipper_modules}/defuddle/dist/index.js" "${_clipper_defuddle}"
  COMMAND ${CMAKE_COMMAND} -E copy "${_clipper_modules}/turndown/lib/turndown.browser.umd.js" "${_clipper_turndown}"
  DEPENDS "${_clipper_modules}/defuddle/dist/index.js" "${_clipper_modules}/turndown/lib/turndown.browser.umd.js"
  COMMENT "Copying the capture's page scripts from assets/node_modules (scripts/setup installs them)")
set_source_files_properties("${_clipper_defuddle}" PROPERTIES GENERATED TRUE
  QT_RESOURCE_ALIAS "assets/clipper/defuddle.browser.js")
set_source_files_properties("${_clipper_turndown}" PROPERTIES GENERATED TRUE
  QT_RESOURCE_ALIAS "assets/clipper/turndown.browser.js")
set_source_files_properties("${PROJECT_SOURCE_DIR}/assets/clipper/capture_glue.js" PROPERTIES
  QT_RESOURCE_ALIAS "assets/clipper/capture_glue.js")
qt_add_resources(lumora_app "lumora_clipper_assets"
  PREFIX "/"
  FILES "${_clipper_defuddle}" "${_clipper_turndown}" "${PROJECT_SOURCE_DIR}/assets/clipper/capture_glue.js")
