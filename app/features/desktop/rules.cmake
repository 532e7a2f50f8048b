# The navigation vocabulary and the pure list and selection rules of the desktop workspace.
target_sources(lumora_app PRIVATE
  desktop_nav_section.cpp desktop_nav_section.h
  desktop_workspace_state.cpp desktop_workspace_state.h)
