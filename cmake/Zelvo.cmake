# zelvo_library(<target> [DEPS <targets or link items>...] [PKG <pkg-config modules>...])
# Collects every .cpp below the calling folder (tests live elsewhere) into one static library.
function(zelvo_library target)
  cmake_parse_arguments(Z "" "" "DEPS;PKG" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${Z_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${Z_DEPS} Threads::Threads)
  foreach(pkg IN LISTS Z_PKG)
    string(MAKE_C_IDENTIFIER ${pkg} pkgvar)
    pkg_check_modules(PC_${pkgvar} REQUIRED IMPORTED_TARGET ${pkg})
    target_link_libraries(${target} PUBLIC PkgConfig::PC_${pkgvar})
  endforeach()
endfunction()

# zelvo_test(<subsystem> DEPS <targets>...)
# One GoogleTest executable per test folder, every case registered with CTest under the subsystem's label.
# Its main (tests/support/main/TestMain.cpp) puts every run in a world of its own first: its own HOME,
# XDG folders and temporary folder, no inherited DISPLAY, a private mount namespace as root, and nothing
# left running or on disk when it ends (tests/support/TestProcess.h).
function(zelvo_test subsystem)
  cmake_parse_arguments(Z "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(target test_${subsystem})
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${Z_DEPS} zelvo_test_support GTest::gtest zelvo_test_main)
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    PROPERTIES LABELS ${subsystem} ENVIRONMENT "ZELVO_NETWORK=off"
    DISCOVERY_TIMEOUT 60)
endfunction()
