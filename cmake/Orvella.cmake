# orvella_library(<name> [DEPS <targets>...] [EXCLUDE <regex>...])
# One static library per folder from every .cpp below it (tests/ and fuzz/ left out).
# Public headers are included as "<folder>/<path>.h" from the project root.
function(orvella_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/(tests|fuzz|bench)/")
  foreach(rx ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${rx}")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)  # a folder with headers only (or nothing yet)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} ${scope} ${ARG_DEPS} Threads::Threads)
endfunction()

# orvella_tests(<folder-label> [DEPS <targets>...])
# One test program per folder from tests/*.cpp, discovered by CTest and labelled by folder.
function(orvella_tests label)
  if(NOT ORVELLA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(exe ${label}_tests)
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} orvella_testsupport GTest::gtest GTest::gmock)
  # Test sources are mostly test-framework templates: -O1 compiles them far faster; the code under
  # test keeps its own optimisation.
  target_compile_options(${exe} PRIVATE $<$<CONFIG:Release>:-O1>)
  target_compile_definitions(${exe} PRIVATE
      ORVELLA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
      ORVELLA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${label} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
