# The page's messages as the reader receives them, and how script calls are written.
lumora_add_test(reader_page_test
  SOURCES reader_page_messages_test.cpp
  LIBRARIES lumora_app)

# The page template and script in the real web view behind the QtWebEngine bridge (headless).
lumora_add_test(reader_webview_test
  SOURCES reader_webview_fixture.cpp reader_webview_fixture.h
          reader_webview_test.cpp reader_page_script_test.cpp reader_article_folder_test.cpp
  LIBRARIES lumora_app Qt6::WebEngineWidgets PkgConfig::CPP_HTTPLIB LONG)
target_compile_definitions(reader_webview_test PRIVATE
  LUMORA_READER_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets/reader")
