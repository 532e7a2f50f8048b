# Tests of the desktop navigation vocabulary and its list and selection rules.
lumora_add_test(desktop_rules_test
  SOURCES desktop_rules_test.cpp
  LIBRARIES lumora_app)
