# Options every target of the project compiles with.
add_library(lumora_compile_options INTERFACE)
target_compile_options(lumora_compile_options INTERFACE -Wall -Wextra)
target_compile_definitions(lumora_compile_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_KEYWORDS
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER
  $<$<CONFIG:Debug>:LUMORA_DEBUG_BUILD>)
