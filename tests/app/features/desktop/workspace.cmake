# Tests of the workspace shell, its state and actions, the sidebar and the reader column.
lumora_add_test(desktop_workspace_test
  SOURCES workspace_fixture.cpp workspace_fixture.h
          workspace_state_test.cpp workspace_save_events_test.cpp workspace_actions_test.cpp
          workspace_shell_test.cpp sidebar_test.cpp collection_flows_test.cpp
          collection_screenshots_test.cpp
          inspector_test.cpp inspector_layout_test.cpp
  LIBRARIES lumora_app_test_support LONG)
