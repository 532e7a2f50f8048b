# The article list pane: row rules (date, content, menu, reveal, drag payload) and the pane itself.
lumora_add_test(desktop_list_pane_test
  SOURCES desktop_article_list_rules_test.cpp desktop_article_list_pane_test.cpp
  LIBRARIES lumora_app)
