# Sources of this part of the desktop workspace: the shell with its state and actions, the
# sidebar, the reader column and the pages that hold the place of later screens.
target_sources(lumora_app PRIVATE
  desktop_article_preview.cpp desktop_article_preview.h
  desktop_coming_soon_pane.cpp desktop_coming_soon_pane.h
  desktop_library_snapshot.cpp desktop_library_snapshot.h
  desktop_reader_column.cpp desktop_reader_column.h
  desktop_reader_placeholders.cpp desktop_reader_placeholders.h
  desktop_sidebar.cpp desktop_sidebar.h
  desktop_sidebar_bars.cpp desktop_sidebar_bars.h
  desktop_sidebar_tiles.cpp desktop_sidebar_tiles.h
  desktop_sync_gateway.cpp desktop_sync_gateway.h
  desktop_widgets.cpp desktop_widgets.h
  desktop_workspace_actions.cpp
  desktop_workspace_save_events.cpp
  desktop_workspace_seams.cpp desktop_workspace_seams.h
  desktop_workspace_shell.cpp desktop_workspace_shell.h
  desktop_workspace_shell_state.cpp desktop_workspace_shell_state.h)
