# lumora_add_test(<name> SOURCES <files…> [LIBRARIES <targets…>])
# One GoogleTest binary per area, registered with CTest. UI and web-view tests run headless.
# Code that several test binaries share belongs in a support library (lumora_test_support,
# lumora_app_test_support), never in two SOURCES lists: it would be compiled twice.
function(lumora_add_test name)
  cmake_parse_arguments(TEST "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${TEST_SOURCES})
  target_link_libraries(${name} PRIVATE lumora_test_support ${TEST_LIBRARIES} lumora_compile_options)
  lumora_use_test_pch(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu;QT_LOGGING_RULES=qt.qpa.*=false")
endfunction()
