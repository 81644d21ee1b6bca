# Compile time of the product's libraries and programs. Most of a file's compile time goes to the
# standard and Qt headers it includes, parsed again for every file; compiled in batches of up to
# 16 files per library (QUILLON_UNITY), they are parsed once per batch. A build with it OFF (the
# sanitizer build) keeps every file compiling on its own, with its own includes and names.
option(QUILLON_UNITY "Compile each product library's files in batches" ON)

# The build tree the run and test commands share is RelWithDebInfo: line tables are enough there
# for backtraces with functions, files and lines, and cost a fraction of full debug information
# (-g1 compiled the log chart window's largest file in 18 % less time, its object 7 times smaller).
# Include this file before the targets are defined.
add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)

# Files whose file-local names repeat another file's of the same library: compiled on their own.
set(quillon_unity_apart
  src/archive/postgres_backend.cpp # the SQL texts and the closer of sqlite_backend.cpp
  src/cli/report_arguments.cpp # Usage() of cli_arguments.cpp
)

# Applies to every library and program defined so far (the product's folders: call it before the
# tests, the fuzz targets and the benchmarks are added).
function(quillon_speed_up_build)
  if(NOT QUILLON_UNITY)
    return()
  endif()
  foreach(file IN LISTS quillon_unity_apart)
    get_filename_component(folder ${file} DIRECTORY)
    set_source_files_properties(${file} DIRECTORY ${folder}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  get_property(folders DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
        # In a batch every file but the first reads as a header to GCC, so a class using a file's
        # local type would be warned about as if a header did; the file-by-file build still warns.
        target_compile_options(${target} PRIVATE
          $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
      endif()
    endforeach()
  endforeach()
endfunction()
