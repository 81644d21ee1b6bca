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

# Headers nearly every Qt-using file of a batch reads, parsed once into one precompiled header that
# every Qt-using library and program reuses (a batch spends 2-3 s of its time on them otherwise;
# building the header takes about 10 s). GCC takes a precompiled header only where the Qt module
# macros are the same as when it was built, so each of those targets gets the full set. The header
# lets a library without QtWidgets see widget declarations; the build without batches (the
# sanitizer build) has no precompiled header and still fails on a header a library must not use.
# GCC 12 reports its false -Warray-bounds on a temporary std::string joined to a long literal in
# a file compiled with the header (not without it): append to a named string there instead.
set(quillon_pch_headers <string> <string_view> <optional> <vector> <array> <algorithm> <utility>
  <span> <chrono> <charconv> <functional> <memory> <limits> <cstdint> <filesystem>
  <QObject> <QString> <QByteArray> <QTimer> <QCoro/QCoroTask>
  <QWidget> <QLabel> <QDialog> <QLineEdit> <QGroupBox> <QCheckBox> <QPushButton> <QVBoxLayout>
  <QHBoxLayout> <QPainter>)
set(quillon_pch_defines QT_CORE_LIB QT_NETWORK_LIB QT_GUI_LIB QT_WIDGETS_LIB QT_PRINTSUPPORT_LIB
  QT_CONCURRENT_LIB)

# A target that builds one precompiled header for the targets that reuse it, with the macros
# (DEFINES) those targets are given too.
function(quillon_add_pch_target name)
  cmake_parse_arguments(P "" "" "HEADERS;LINKS;DEFINES" ${ARGN})
  file(WRITE "${CMAKE_BINARY_DIR}/${name}.cpp" "// Builds a shared precompiled header.\n")
  add_library(${name} STATIC "${CMAKE_BINARY_DIR}/${name}.cpp")
  target_link_libraries(${name} PRIVATE ${P_LINKS})
  target_compile_definitions(${name} PRIVATE ${P_DEFINES})
  target_precompile_headers(${name} PRIVATE ${P_HEADERS})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
endfunction()

# Gives the Qt-using library and program targets of FOLDERS the precompiled header of `pch`.
function(quillon_reuse_pch pch)
  cmake_parse_arguments(P "" "" "FOLDERS;DEFINES" ${ARGN})
  foreach(folder IN LISTS P_FOLDERS)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$" OR target STREQUAL pch)
        continue()
      endif()
      quillon_uses_qt(${target} uses_qt)
      if(uses_qt)
        target_compile_definitions(${target} PRIVATE ${P_DEFINES})
        target_precompile_headers(${target} REUSE_FROM ${pch})
      endif()
    endforeach()
  endforeach()
endfunction()

# Whether `target` links Qt's network or widget modules, directly or through its libraries.
function(quillon_uses_qt target out)
  quillon_linked_targets("${target}" names paths)
  set(uses OFF)
  if("Qt6::Widgets" IN_LIST names OR "Qt6::Network" IN_LIST names)
    set(uses ON)
  endif()
  set(${out} ${uses} PARENT_SCOPE)
endfunction()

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

# The precompiled headers; GCC only (the fuzz build with clang keeps plain batches).
function(quillon_share_headers)
  if(NOT QUILLON_UNITY OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  quillon_add_pch_target(quillon_pch HEADERS ${quillon_pch_headers}
    LINKS Qt6::Widgets Qt6::Network QCoro6::Core DEFINES ${quillon_pch_defines})
  get_property(folders DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  list(FILTER folders INCLUDE REGEX "/(src/[^/]+|sim)$")
  quillon_reuse_pch(quillon_pch FOLDERS ${folders} DEFINES ${quillon_pch_defines})
endfunction()

# The tests compile file by file, each reading GoogleTest's and Qt's headers (4-5 s of a test
# file's time): one precompiled header for the test folders. QtTest's headers stay out of it,
# since their macros name each test folder.
function(quillon_share_test_headers)
  if(NOT QUILLON_UNITY OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  quillon_add_pch_target(quillon_test_pch
    HEADERS ${quillon_pch_headers} <gtest/gtest.h> <QCoreApplication> <QApplication> <QDir>
      <QFile> <QTemporaryDir> <fstream> <thread>
    LINKS Qt6::Widgets Qt6::Network QCoro6::Core GTest::gtest
    DEFINES ${quillon_pch_defines} GTEST_HAS_PTHREAD=1)
  get_property(folders DIRECTORY ${CMAKE_SOURCE_DIR}/tests PROPERTY SUBDIRECTORIES)
  # GoogleTest's own macro too, for the programs there that take pictures without it.
  quillon_reuse_pch(quillon_test_pch FOLDERS ${folders}
    DEFINES ${quillon_pch_defines} GTEST_HAS_PTHREAD=1)
endfunction()
