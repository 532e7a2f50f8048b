# The article list pane: the pane, its drag payload.
target_sources(lumora_app PRIVATE
  desktop_article_list_drag.cpp desktop_article_list_drag.h
  desktop_article_list_pane.cpp desktop_article_list_pane.h)
