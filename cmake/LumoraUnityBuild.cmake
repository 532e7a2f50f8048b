# Unity builds: a target's sources are compiled in batches, each batch one translation unit. Every
# file of this project pays several seconds to load its precompiled header and to instantiate the
# same Qt, QCoro, JSON and GoogleTest templates again; a batch pays that once. The ci preset turns it
# on (a cold build takes a fraction of the time); dev builds keep one unit per file, so an edit
# recompiles one file and a file that misses an include of its own fails there.
#
# A batch shares one scope: two files of a target that define the same name in an anonymous
# namespace (or with `static`) no longer compile together. Give one of them a more precise name, or
# exclude the file with lumora_unity_exclude().
option(LUMORA_UNITY_BUILD "Compile each target's sources in batches (faster cold builds)" OFF)

# lumora_unity_build(<target> [BATCH <files per unit>])
function(lumora_unity_build target)
  cmake_parse_arguments(ARG "" "BATCH" "" ${ARGN})
  if(NOT LUMORA_UNITY_BUILD)
    return()
  endif()
  if(NOT ARG_BATCH)
    set(ARG_BATCH 8)
  endif()
  # Each file's `kTag` (the name its log lines carry, in an anonymous namespace in most files) gets
  # a name of its own in the batch.
  set(before "#define LUMORA_UNITY_JOIN_(name, id) name##_##id
#define LUMORA_UNITY_JOIN(name, id) LUMORA_UNITY_JOIN_(name, id)
#define kTag LUMORA_UNITY_JOIN(kTag, LUMORA_UNITY_ID)")
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_BATCH_SIZE ${ARG_BATCH}
    UNITY_BUILD_UNIQUE_ID LUMORA_UNITY_ID
    UNITY_BUILD_CODE_BEFORE_INCLUDE "${before}"
    UNITY_BUILD_CODE_AFTER_INCLUDE "#undef kTag")
  # GCC reports a coroutine frame holding a type from an anonymous namespace unless the type's file
  # is the main file; in a batch no file is, so the report says nothing about our code there.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# lumora_unity_exclude(<target> <files…>): files compiled on their own even in a unity build.
function(lumora_unity_exclude target)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
