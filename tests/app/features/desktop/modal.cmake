# The desktop modal frame with its page stack, and the sync history frame.
lumora_add_test(desktop_modal_test
  SOURCES desktop_modal_test.cpp
  LIBRARIES lumora_app_test_support Qt6::Test)
