# lumora_add_test(<name> SOURCES <files…> [LIBRARIES <targets…>] [ON_X_SERVER] [LONG])
# One GoogleTest binary per area, registered with CTest. UI and web-view tests run headless;
# ON_X_SERVER runs the binary on a virtual X server instead, for what only a display server has
# (windows with an OpenGL surface). LONG marks a binary that runs for many seconds (web views):
# CTest starts those first, so on a machine with few cores they do not end the run alone.
# Code that several test binaries share belongs in a support library (lumora_test_support,
# lumora_app_test_support), never in two SOURCES lists: it would be compiled twice.
function(lumora_add_test name)
  cmake_parse_arguments(TEST "ON_X_SERVER;LONG" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${TEST_SOURCES})
  target_link_libraries(${name} PRIVATE lumora_test_support ${TEST_LIBRARIES} lumora_compile_options)
  lumora_use_test_pch(${name})
  lumora_unity_build(${name})
  set(platform "QT_QPA_PLATFORM=offscreen")
  if(TEST_ON_X_SERVER)
    find_program(LUMORA_XVFB_RUN xvfb-run REQUIRED)
    add_test(NAME ${name} COMMAND ${LUMORA_XVFB_RUN} -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:${name}>)
    set(platform "QT_QPA_PLATFORM=xcb")
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 600
    ENVIRONMENT "${platform};QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu;QT_LOGGING_RULES=qt.qpa.*=false")
  if(TEST_LONG)
    set_tests_properties(${name} PROPERTIES COST 1000)
  endif()
endfunction()
