# Article files against hostile and broken stored paths, a copied library and a full disk: the
# page build, the search and the purge over a real library in the test's home.
lumora_add_test(article_paths_test
  SOURCES article_paths_test.cpp
  LIBRARIES lumora_app_test_support)
