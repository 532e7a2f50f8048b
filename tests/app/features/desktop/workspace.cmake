# Tests of the workspace shell, its state and actions, the sidebar and the reader column.
lumora_add_test(desktop_workspace_test
  SOURCES ${PROJECT_SOURCE_DIR}/tests/app/core/database/database_test_support.cpp
          workspace_fixture.cpp workspace_fixture.h
          workspace_state_test.cpp workspace_save_events_test.cpp workspace_actions_test.cpp
          workspace_shell_test.cpp sidebar_test.cpp
  LIBRARIES lumora_app SQLite::SQLite3 Qt6::Network)
