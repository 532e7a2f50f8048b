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

# Linking with mold (scripts/setup installs it): each of the many test binaries links in a fraction
# of the time the default linker takes. LUMORA_LINKER=default keeps the compiler's own choice.
set(LUMORA_LINKER "mold" CACHE STRING "Linker passed as -fuse-ld= (mold, lld, gold) or \"default\"")
if(NOT LUMORA_LINKER STREQUAL "default")
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=${LUMORA_LINKER}" LUMORA_HAVE_LINKER_${LUMORA_LINKER})
  if(LUMORA_HAVE_LINKER_${LUMORA_LINKER})
    add_link_options("-fuse-ld=${LUMORA_LINKER}")
    if(LUMORA_LINKER STREQUAL "mold")
      # mold 1.10 can start the read-only-after-relocation range inside a page it never maps; the
      # loader then refuses the binary ("cannot apply additional memory protection"). Starting each
      # segment on a page of its own avoids that.
      add_link_options("-Wl,-z,separate-loadable-segments")
    endif()
  else()
    message(STATUS "Linker ${LUMORA_LINKER} not found; linking with the compiler's default (scripts/setup installs mold)")
  endif()
endif()
