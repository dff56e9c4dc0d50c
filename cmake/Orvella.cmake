# Project build functions: one static library per folder, its test program, and the headers each
# library shows to the libraries that link it.

# A command on a virtual X display of its own, whose server picks a free number itself
# (scripts/xvfb-run.sh): runs started at once, or beside servers of other processes, never meet.
set(ORVELLA_XVFB_RUN sh ${PROJECT_SOURCE_DIR}/scripts/xvfb-run.sh)

# _orvella_link(<target> <link>): <link> becomes a symbolic link to <target>.
function(_orvella_link target link)
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
    if(current STREQUAL target)
      return()
    endif()
    file(REMOVE ${link})
  elseif(IS_DIRECTORY ${link})
    # A folder of per-entry links from an earlier layout: remove the links, then the folder.
    file(GLOB entries LIST_DIRECTORIES true ${link}/*)
    foreach(entry ${entries})
      if(IS_SYMLINK ${entry})
        file(REMOVE ${entry})
      endif()
    endforeach()
    file(REMOVE_RECURSE ${link})
  endif()
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${target} ${link} SYMBOLIC)
endfunction()

# _orvella_expose_headers(<include-dir> <excludes>): the include folder of the library in the current
# source folder. It holds the folder under its project path (for example <include-dir>/rendering/
# volume), so users include "rendering/volume/X.h" and reach nothing of a library they do not link.
# Subfolders that are libraries of their own (their CMakeLists.txt makes one, or the path matches an
# EXCLUDE regex of the library's sources) stay out.
function(_orvella_expose_headers incdir excludes)
  set(src ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${src} ${src}/*)
  set(kept)
  set(split FALSE)
  foreach(child ${children})
    set(path ${src}/${child})
    set(out FALSE)
    if(IS_DIRECTORY ${path})
      if(EXISTS ${path}/CMakeLists.txt)
        file(STRINGS ${path}/CMakeLists.txt makes_library REGEX "orvella_library\\(")
        if(makes_library)
          set(out TRUE)
        endif()
      endif()
      foreach(rx ${excludes})
        if("${path}/" MATCHES "${rx}")
          set(out TRUE)
        endif()
      endforeach()
    endif()
    if(out)
      set(split TRUE)
    else()
      list(APPEND kept ${child})
    endif()
  endforeach()
  if(NOT split)
    _orvella_link(${src} ${incdir}/${rel})
    return()
  endif()
  if(IS_SYMLINK ${incdir}/${rel})
    file(REMOVE ${incdir}/${rel})
  endif()
  foreach(child ${kept})
    _orvella_link(${src}/${child} ${incdir}/${rel}/${child})
  endforeach()
endfunction()

# orvella_library(<name> [UNITY] [DEPS <targets>...] [PRIVATE_DEPS <targets>...] [EXCLUDE <regex>...])
# One static library from every .cpp below the current folder (tests/, fuzz/ and bench/ left out).
# With UNITY its sources compile as one translation unit: for libraries whose files register
# nothing at start-up, since a program that links one of their files then links them all.
# DEPS are the libraries its public headers include (users get them too); PRIVATE_DEPS are the
# ones only its sources (or, in a header-only folder, only its inline code) use: linked, their
# headers not handed on. A user that includes a private dependency's headers names it itself.
function(orvella_library name)
  cmake_parse_arguments(ARG "UNITY" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/(tests|fuzz|bench)/")
  # Subfolders that are libraries of their own compile their sources there, not here too.
  file(GLOB_RECURSE sublists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sublist ${sublists})
    file(STRINGS ${sublist} makes_library REGEX "orvella_library\\(")
    if(makes_library)
      get_filename_component(subdir ${sublist} DIRECTORY)
      # The path as it stands in the pattern: "+" or "." in a checkout's path match themselves.
      string(REGEX REPLACE "([][+.*?()^$|\\{}])" "\\\\\\1" subdir_rx "${subdir}")
      list(FILTER srcs EXCLUDE REGEX "^${subdir_rx}/")
    endif()
  endforeach()
  foreach(rx ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${rx}")
  endforeach()
  set(incdir ${PROJECT_BINARY_DIR}/include/${name})
  _orvella_expose_headers(${incdir} "${ARG_EXCLUDE}")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    if(ARG_UNITY)
      _orvella_unity_build(${name} 0)
    endif()
    target_include_directories(${name} PUBLIC ${incdir})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} Threads::Threads)
  else()
    add_library(${name} INTERFACE)  # a folder with headers only (or nothing yet)
    target_include_directories(${name} INTERFACE ${incdir})
    set(link_only)
    foreach(dep ${ARG_PRIVATE_DEPS})
      list(APPEND link_only $<LINK_ONLY:${dep}>)
    endforeach()
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${link_only})
  endif()
endfunction()

# orvella_tests(<folder-label> [DEPS <targets>...])
# One test program per folder from tests/*.cpp, discovered by CTest and labelled by folder. The
# program includes its own folder's tests/ headers and links what DEPS names (the library under
# test and whatever else the tests include).
function(orvella_tests label)
  if(NOT ORVELLA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "QT" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(exe ${label}_tests)
  add_executable(${exe} ${srcs})
  # One translation unit per test program: the test framework's templates and the project headers'
  # inline code are compiled once, not once per file. Test files keep their file-local names apart
  # for that; the compile checks it, as all of them always meet.
  set_target_properties(${exe} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} orvella_testsupport GTest::gtest GTest::gmock)
  orvella_test_options(${exe})
  if(ARG_QT)
    _orvella_qt_test_library(${exe})
    target_precompile_headers(${exe} REUSE_FROM orvella_qt_test_pch)
  else()
    target_precompile_headers(${exe} REUSE_FROM orvella_test_pch)
  endif()
  target_compile_definitions(${exe} PRIVATE
      ORVELLA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
      ORVELLA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  if(ORVELLA_SANITIZE MATCHES "address")
    # Libraries that keep allocations for the process's life (fontconfig's cache) are no leaks.
    target_sources(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/LeakSuppressions.cpp)
  endif()
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${label} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# orvella_test_options(<target>): compile options of every test source. Test sources are mostly
# test-framework templates: -O1 compiles them far faster; the code under test keeps its own. All are
# compiled with OpenMP (several libraries' headers hold parallel loops), so one precompiled header
# fits every test program.
function(orvella_test_options target)
  # -Wno-subobject-linkage: in a unity source, fixtures in a file's anonymous namespace are not
  # the header types that warning is about.
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O1> $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  target_link_libraries(${target} PRIVATE OpenMP::OpenMP_CXX)
endfunction()

# _orvella_qt_test_library(<target>): QtTest's headers and library without its compile definitions,
# which name each target's own folder and so would keep the test programs of other folders from
# sharing the precompiled header.
function(_orvella_qt_test_library target)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(${target} PRIVATE $<LINK_ONLY:Qt6::Test>)
endfunction()

# _orvella_pch_stub(<name> <text> <out>): the holder source of a precompiled header, written once.
function(_orvella_pch_stub name text out)
  set(stub ${PROJECT_BINARY_DIR}/generated/${name}.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "// Precompiled-header holder.\n${text}")
  endif()
  set(${out} ${stub} PARENT_SCOPE)
endfunction()

# orvella_test_pch(<name> [QT]): a stub program whose precompiled header every test program reuses
# (a program, so that it is compiled with the test programs' -fPIE): GoogleTest, gmock and the
# standard headers tests use most, and Qt Widgets with QT.
function(orvella_test_pch name)
  cmake_parse_arguments(ARG "QT" "" "" ${ARGN})
  _orvella_pch_stub(${name} "int main() { return 0; }\n" stub)
  add_executable(${name} ${stub})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/pch)
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
  orvella_test_options(${name})
  set(headers <gtest/gtest.h> <gmock/gmock.h> <algorithm> <cmath> <cstdint> <cstring> <filesystem>
              <fstream> <functional> <map> <memory> <sstream> <string> <thread> <vector>)
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
    _orvella_qt_test_library(${name})
    list(APPEND headers <QApplication> <QDialog> <QLabel> <QMessageBox> <QPushButton> <QWidget>
                        <QSignalSpy> <QTest>)
  endif()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# orvella_version_records(<folder>): every program and shared library below <folder> gets the
# project's version record, compiled once (orvella_version_record) and linked into each binary,
# unless it carries a record of its own (property ORVELLA_OWN_VERSION_RECORD).
function(orvella_version_records dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(own ${t} ORVELLA_OWN_VERSION_RECORD)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$" AND NOT own)
      target_link_libraries(${t} PRIVATE orvella_version_record)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    orvella_version_records(${sub})
  endforeach()
endfunction()

# ravoe_shared_library(<target> <sources>...)
# A shared library with the three exports of the rendering library's call protocol over the
# rendering libraries: everything but the exports is hidden (visibility and a version script).
function(ravoe_shared_library target)
  set(dir ${PROJECT_SOURCE_DIR}/rendering/frame/library)
  add_library(${target} SHARED ${dir}/RavoEVersion.cpp ${dir}/RavoEExports.cpp ${ARGN})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                                             LINK_DEPENDS ${dir}/RavoE.map ORVELLA_OWN_VERSION_RECORD ON)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${dir}/RavoE.map"
                                        ${ORVELLA_NO_UNDEFINED})
  target_link_libraries(${target} PRIVATE $<TARGET_NAME_IF_EXISTS:rendering_render>
                                          $<TARGET_NAME_IF_EXISTS:rendering_engine> rendering_frame)
endfunction()

# orvella_fuzz(<name> SOURCES <files>... [DEPS <targets>...] [KEPT <folders>...])
# A fuzz harness (its sources define FuzzOne and FuzzSeeds, platform/fuzz/FuzzHarness.h). Test builds
# get <name>_fuzz_replay, run by CTest over the seeds and the kept inputs (KEPT, relative to the
# current folder; by default tests/data/fuzz/<name>). Fuzz builds (ORVELLA_BUILD_FUZZ, clang) get
# the libFuzzer program <name>_fuzz, listed in <build>/fuzzers.txt for scripts/setup.sh fuzz.
function(orvella_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;KEPT" ${ARGN})
  if(NOT ARG_KEPT)
    set(ARG_KEPT tests/data/fuzz/${name})
  endif()
  set(kept)
  foreach(dir ${ARG_KEPT})
    list(APPEND kept ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  endforeach()
  file(RELATIVE_PATH label ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" label "${label}")
  set(fuzzdir ${PROJECT_SOURCE_DIR}/platform/fuzz)
  if(ORVELLA_BUILD_TESTS)
    add_executable(${name}_fuzz_replay ${ARG_SOURCES})
    target_link_libraries(${name}_fuzz_replay PRIVATE ${ARG_DEPS} orvella_fuzz_replay_main orvella_fuzz_support)
    if(ORVELLA_SANITIZE MATCHES "address")
      target_sources(${name}_fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR}/cmake/LeakSuppressions.cpp)
    endif()
    add_test(NAME ${label}.FuzzReplay.${name} COMMAND ${name}_fuzz_replay ${kept})
    set_tests_properties(${label}.FuzzReplay.${name} PROPERTIES LABELS ${label}
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  if(ORVELLA_BUILD_FUZZ)
    add_executable(${name}_fuzz ${ARG_SOURCES} ${fuzzdir}/FuzzDriver.cpp)
    target_link_libraries(${name}_fuzz PRIVATE ${ARG_DEPS} orvella_fuzz_support)
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${name}_fuzz)
    list(JOIN kept ":" keptlist)
    set_property(GLOBAL APPEND PROPERTY ORVELLA_FUZZERS "${name} ${keptlist}")
  endif()
endfunction()

# orvella_qt_pch(<name> [OPENMP]): a holder library whose precompiled header (the Qt and standard
# headers nearly every window source includes) the libraries that use Qt Widgets reuse; see
# orvella_qt_pch_users. A library, so that it is compiled with the libraries' -fPIC; with OPENMP
# for the libraries compiled with OpenMP, whose macro the header must see as they do.
function(orvella_qt_pch name)
  cmake_parse_arguments(ARG "OPENMP" "" "" ${ARGN})
  _orvella_pch_stub(${name} "" stub)
  add_library(${name} STATIC ${stub})
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  target_link_libraries(${name} PRIVATE Qt6::Widgets)
  if(ARG_OPENMP)
    target_link_libraries(${name} PRIVATE OpenMP::OpenMP_CXX)
  endif()
  target_precompile_headers(${name} PRIVATE
      <QAction> <QApplication> <QBoxLayout> <QColor> <QDateTime> <QFont> <QIcon> <QImage>
      <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QMouseEvent> <QObject> <QPainter> <QPainterPath>
      <QPalette> <QPointer> <QRegion> <QString> <QTimer> <QToolBar> <QTransform> <QWidget>
      <algorithm> <cstdint> <functional> <map> <memory> <string> <vector>)
endfunction()

# _orvella_uses(<target> <imported> <out> [INTERFACE]): whether <target> compiles with the usage of
# the imported target <imported>: it links it, or a library whose public usage does (a link-only
# dependency brings nothing to the compile). With INTERFACE only <target>'s public usage counts.
function(_orvella_uses target imported out)
  set(key _ORVELLA_USES_${target}_${imported}_${ARGC})
  get_property(known GLOBAL PROPERTY ${key} SET)
  if(known)
    get_property(result GLOBAL PROPERTY ${key})
    set(${out} ${result} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY ${key} FALSE)  # cycles end here
  set(result FALSE)
  get_target_property(type ${target} TYPE)
  if(ARGC GREATER 3 OR type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(links ${target} LINK_LIBRARIES)
  endif()
  if(NOT links)
    set(links)
  endif()
  foreach(dep ${links})
    if(dep MATCHES "^\\$<LINK_ONLY:" OR NOT TARGET ${dep})
      continue()
    endif()
    if(dep STREQUAL imported)
      set(result TRUE)
      break()
    endif()
    get_target_property(dep_imported ${dep} IMPORTED)
    if(dep_imported)
      continue()
    endif()
    _orvella_uses(${dep} ${imported} sub INTERFACE)
    if(sub)
      set(result TRUE)
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY ${key} ${result})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The sources of unity-built libraries that compile on their own (unity-alone.txt), as full paths.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/unity-alone.txt)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/unity-alone.txt ORVELLA_UNITY_ALONE REGEX "^[^#]")
list(TRANSFORM ORVELLA_UNITY_ALONE PREPEND ${PROJECT_SOURCE_DIR}/)

# _orvella_unity_build(<target> [<batch>]): <target> compiles its sources <batch> (default eight; 0
# all) to a translation unit, so the precompiled header is loaded and the project headers are parsed
# once for each batch. The sources ORVELLA_UNITY_ALONE lists compile on their own.
function(_orvella_unity_build target)
  set(batch 8)
  if(ARGC GREATER 1)
    set(batch ${ARGV1})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  # In a unity source a class of one file may hold a type of that file's anonymous namespace.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  get_target_property(srcs ${target} SOURCES)
  set(joined)
  foreach(src ${srcs})
    if(src IN_LIST ORVELLA_UNITY_ALONE)
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    elseif(src MATCHES "\\.cpp$")
      # Sources the build generates (resource lists) are not there yet when the names are checked.
      string(FIND "${src}" "${PROJECT_BINARY_DIR}/" generated)
      if(NOT generated EQUAL 0)
        list(APPEND joined ${src})
      endif()
    endif()
  endforeach()
  list(JOIN joined "|" joined)
  set_property(GLOBAL APPEND PROPERTY ORVELLA_UNITY_TARGETS "${target}\t${joined}")
endfunction()

# orvella_check_unity_names(): stops the configuration when two sources that one unity-built
# library compiles together define the same file-local name (scripts/unity_names.py): which batch
# each lands in depends only on the sort order of the library's sources.
function(orvella_check_unity_names)
  get_property(targets GLOBAL PROPERTY ORVELLA_UNITY_TARGETS)
  list(JOIN targets "\n" text)
  set(list ${PROJECT_BINARY_DIR}/unity-targets.txt)
  file(WRITE ${list} "${text}\n")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/unity_names.py ${list}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "File-local names repeated within a unity-built library (give each its own "
                        "name, or share it from a header):\n${out}")
  endif()
endfunction()

# orvella_qt_pch_users(<folder> <holder> <openmp-holder>): every static library below <folder> that
# compiles against Qt Widgets and has no precompiled header of its own reuses the holder's, the
# OpenMP holder's when it compiles with OpenMP, and is built in unity mode.
function(orvella_qt_pch_users dir holder omp_holder)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(own ${t} PRECOMPILE_HEADERS)
    get_target_property(reused ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    if(type STREQUAL "STATIC_LIBRARY" AND NOT own AND NOT reused AND NOT t STREQUAL holder
       AND NOT t STREQUAL omp_holder)
      _orvella_uses(${t} Qt6::Widgets widgets)
      if(widgets)
        _orvella_unity_build(${t})
        _orvella_uses(${t} OpenMP::OpenMP_CXX openmp)
        if(openmp)
          target_precompile_headers(${t} REUSE_FROM ${omp_holder})
        else()
          target_precompile_headers(${t} REUSE_FROM ${holder})
        endif()
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    orvella_qt_pch_users(${sub} ${holder} ${omp_holder})
  endforeach()
endfunction()
