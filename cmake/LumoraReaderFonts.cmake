# The two reader fonts, made at build time from Debian's font packages and never committed:
#   lxgw_wenkai.woff2       from fonts-lxgw-wenkai (LXGW WenKai Regular)
#   source_han_serif.woff2  from fonts-noto-cjk (the Simplified Chinese face of Noto Serif CJK Regular)
# Compressing them takes minutes, so they are kept outside the clone, like ccache's cache, in
# <cache>/lumora-fonts/<versions of the font packages and of woff2>_<hash of this recipe>/; every
# build folder, every clone and every later run on the machine reuses them.
#
# Included, it offers lumora_reader_fonts(<out-var>): the paths of the two fonts, made by the
# target `lumora_reader_fonts`. Run with `cmake -P`, it makes one font (see the end of this file).

if(NOT CMAKE_SCRIPT_MODE_FILE)

set(LUMORA_LXGW_WENKAI_TTF "/usr/share/fonts/truetype/lxgw-wenkai/LXGWWenKai-Regular.ttf"
    CACHE FILEPATH "LXGW WenKai Regular (Debian package fonts-lxgw-wenkai)")
set(LUMORA_NOTO_SERIF_CJK_TTC "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"
    CACHE FILEPATH "Noto Serif CJK Regular collection (Debian package fonts-noto-cjk)")
set(_lumora_fonts_cache_default "$ENV{XDG_CACHE_HOME}")
if(NOT _lumora_fonts_cache_default)
  set(_lumora_fonts_cache_default "$ENV{HOME}/.cache")
endif()
set(LUMORA_FONT_CACHE_DIR "${_lumora_fonts_cache_default}/lumora-fonts"
    CACHE PATH "Where the reader fonts are kept between builds (outside the clone)")

find_program(LUMORA_WOFF2_COMPRESS woff2_compress REQUIRED)
# Debian's interpreter, which has python3-fonttools.
find_program(LUMORA_FONT_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

# "<package>-<version>" of an installed Debian package, or the size and time of `fallbackFile`
# where dpkg does not know the package.
function(_lumora_font_input_version out package fallbackFile)
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${package}
                  OUTPUT_VARIABLE version RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR version STREQUAL "")
    if(NOT EXISTS "${fallbackFile}")
      message(FATAL_ERROR "The reader fonts need ${fallbackFile} (Debian package ${package}; scripts/setup installs it)")
    endif()
    file(TIMESTAMP "${fallbackFile}" version "%Y%m%d%H%M%S" UTC)
    file(SIZE "${fallbackFile}" size)
    string(APPEND version "-${size}")
  endif()
  string(REGEX REPLACE "[^A-Za-z0-9.+_-]" "_" version "${package}-${version}")
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

function(lumora_reader_fonts out)
  foreach(source IN ITEMS "${LUMORA_LXGW_WENKAI_TTF}" "${LUMORA_NOTO_SERIF_CJK_TTC}")
    if(NOT EXISTS "${source}")
      message(FATAL_ERROR "The reader fonts need ${source} (scripts/setup installs the font packages)")
    endif()
  endforeach()
  _lumora_font_input_version(lxgw fonts-lxgw-wenkai "${LUMORA_LXGW_WENKAI_TTF}")
  _lumora_font_input_version(noto fonts-noto-cjk "${LUMORA_NOTO_SERIF_CJK_TTC}")
  _lumora_font_input_version(woff2 woff2 "${LUMORA_WOFF2_COMPRESS}")
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
  set(extractor "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/extract_font_face.py")
  # The recipe is part of the folder's name rather than a dependency of the fonts: a fresh clone's
  # files are newer than the cached fonts, and a dependency on them would remake the fonts in
  # every clone.
  file(READ "${script}" recipe)
  file(READ "${extractor}" extractorText)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${extractor}")
  string(SHA256 recipe "${recipe}${extractorText}")
  string(SUBSTRING "${recipe}" 0 12 recipe)
  set(dir "${LUMORA_FONT_CACHE_DIR}/${lxgw}_${noto}_${woff2}_${recipe}")
  add_custom_command(OUTPUT "${dir}/lxgw_wenkai.woff2"
    COMMAND ${CMAKE_COMMAND} -DFONT_SOURCE=${LUMORA_LXGW_WENKAI_TTF} -DFONT_OUTPUT=${dir}/lxgw_wenkai.woff2
            -DWOFF2_COMPRESS=${LUMORA_WOFF2_COMPRESS} -P ${script}
    DEPENDS "${LUMORA_LXGW_WENKAI_TTF}"
    COMMENT "Reader font lxgw_wenkai.woff2 (kept in ${dir})"
    VERBATIM)
  add_custom_command(OUTPUT "${dir}/source_han_serif.woff2"
    COMMAND ${CMAKE_COMMAND} -DFONT_SOURCE=${LUMORA_NOTO_SERIF_CJK_TTC} "-DFONT_FACE=Noto Serif CJK SC"
            -DFONT_OUTPUT=${dir}/source_han_serif.woff2 -DWOFF2_COMPRESS=${LUMORA_WOFF2_COMPRESS}
            -DPYTHON=${LUMORA_FONT_PYTHON} -DEXTRACTOR=${extractor} -P ${script}
    DEPENDS "${LUMORA_NOTO_SERIF_CJK_TTC}"
    COMMENT "Reader font source_han_serif.woff2 (kept in ${dir})"
    VERBATIM)
  add_custom_target(lumora_reader_fonts DEPENDS "${dir}/lxgw_wenkai.woff2" "${dir}/source_han_serif.woff2")
  set(${out} "${dir}/lxgw_wenkai.woff2" "${dir}/source_han_serif.woff2" PARENT_SCOPE)
endfunction()

else()

# cmake -DFONT_SOURCE=<ttf|ttc> [-DFONT_FACE=<full name in the collection> -DPYTHON=… -DEXTRACTOR=…]
#       -DFONT_OUTPUT=<x.woff2> -DWOFF2_COMPRESS=<woff2_compress> -P LumoraReaderFonts.cmake
# Works in a private folder beside the output and renames the result into place, so build folders
# that make the same font at once never see half a file.
foreach(var FONT_SOURCE FONT_OUTPUT WOFF2_COMPRESS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
# The folder's name carries the versions of every input and of this recipe, so a font that is
# there is the one this run would make (a fresh build folder always runs this command).
if(EXISTS "${FONT_OUTPUT}")
  return()
endif()
get_filename_component(outDir "${FONT_OUTPUT}" DIRECTORY)
string(RANDOM LENGTH 12 token)
set(work "${outDir}/.work-${token}")
file(MAKE_DIRECTORY "${work}")
get_filename_component(extension "${FONT_SOURCE}" LAST_EXT)

if(DEFINED FONT_FACE AND NOT FONT_FACE STREQUAL "")
  set(face "${work}/face.otf")
  execute_process(COMMAND "${PYTHON}" "${EXTRACTOR}" "${FONT_SOURCE}" "${FONT_FACE}" "${face}"
                  RESULT_VARIABLE status)
else()
  set(face "${work}/face${extension}")
  file(COPY_FILE "${FONT_SOURCE}" "${face}" RESULT status)
endif()
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "Cannot take the font out of ${FONT_SOURCE}: ${status}")
endif()

# woff2_compress writes <name>.woff2 beside its input.
execute_process(COMMAND "${WOFF2_COMPRESS}" "${face}" RESULT_VARIABLE status OUTPUT_QUIET)
get_filename_component(stem "${face}" NAME_WLE)
if(NOT status EQUAL 0 OR NOT EXISTS "${work}/${stem}.woff2")
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "woff2_compress failed on ${face}: ${status}")
endif()
file(RENAME "${work}/${stem}.woff2" "${FONT_OUTPUT}")
file(REMOVE_RECURSE "${work}")

endif()
