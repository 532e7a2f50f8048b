# The article list pane: the pane with its heading and search field, the list view with its model
# and delegate, the rules of a row (content, date, menu), the reveal of the selection and the drag
# payload of an article row.
target_sources(lumora_app PRIVATE
  desktop_article_list_style.cpp desktop_article_list_style.h
  desktop_article_list_row_date.cpp desktop_article_list_row_date.h
  desktop_article_list_row.cpp desktop_article_list_row.h
  desktop_article_list_menu.cpp desktop_article_list_menu.h
  desktop_article_list_reveal.cpp desktop_article_list_reveal.h
  desktop_article_list_model.cpp desktop_article_list_model.h
  desktop_article_list_delegate.cpp desktop_article_list_delegate.h
  desktop_article_list_view.cpp desktop_article_list_view.h
  desktop_article_list_heading.cpp desktop_article_list_heading.h
  desktop_article_list_search_field.cpp desktop_article_list_search_field.h
  desktop_article_list_drag.cpp desktop_article_list_drag.h
  desktop_article_list_pane.cpp desktop_article_list_pane.h)
