# Sources of this part of the desktop workspace.
target_sources(lumora_app PRIVATE
  desktop_workspace_shell.cpp desktop_workspace_shell.h)
