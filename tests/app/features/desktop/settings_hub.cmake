# The desktop settings hub: its frame, rail, panes and page stacks, and its pictures.
lumora_add_test(desktop_settings_hub_test
  SOURCES settings_hub_test.cpp
  LIBRARIES lumora_app_test_support Qt6::Test)
