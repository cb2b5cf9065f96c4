# Shared target conventions: warnings as errors, sanitizer flags, and small
# helpers so each folder declares its library or tests in a few lines.

set(VC_WARNINGS -Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports false -Wrestrict positives on string concatenation at -O3.
  list(APPEND VC_WARNINGS -Wno-restrict)
endif()

if(VC_SANITIZE STREQUAL "address")
  set(VC_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
elseif(VC_SANITIZE STREQUAL "fuzzer")
  # Clang only: everything carries libFuzzer's coverage hooks besides ASan and
  # UBSan; the fuzz targets alone link libFuzzer's driver (fuzz/CMakeLists.txt).
  set(VC_SANITIZER_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=all)
elseif(VC_SANITIZE STREQUAL "thread")
  set(VC_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
else()
  set(VC_SANITIZER_FLAGS "")
endif()
if(VC_SANITIZER_FLAGS)
  add_compile_options(${VC_SANITIZER_FLAGS})
  add_link_options(${VC_SANITIZER_FLAGS})
endif()

# Debug sections compressed: a sanitizer build holds a hundred programs, and
# uncompressed they fill tens of gigabytes.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -gz)
set(CMAKE_REQUIRED_LINK_OPTIONS -gz)
check_cxx_source_compiles("int main() { return 0; }" VC_HAS_COMPRESSED_DEBUG)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(VC_HAS_COMPRESSED_DEBUG)
  add_compile_options(-gz)
  add_link_options(-gz)
endif()

# The libraries are static for hosts. Test builds may make them shared, so
# that each test program links them instead of carrying its own copy of the
# whole (instrumented) framework.
if(VC_SHARED_LIBS)
  set(VC_LIBRARY_KIND SHARED)
  # Installed, the libraries find each other beside themselves, and the
  # programs find them in the library folder next to theirs.
  include(GNUInstallDirs)
  set(CMAKE_INSTALL_RPATH "$ORIGIN;$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
else()
  set(VC_LIBRARY_KIND STATIC)
endif()

# Headers are included as "<Folder>/<File>.hpp" relative to Platform/ or the
# repository root; installed, both trees sit under one include/VeloraCloud.
set(VC_INCLUDE_ROOTS
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/Platform>"
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>"
    "$<INSTALL_INTERFACE:include/VeloraCloud>")

# Every library the package installs is listed in the global property
# VC_EXPORTED_LIBRARIES and exported as VeloraCloud::<name>.
function(vc_exportable target name)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  set_property(GLOBAL APPEND PROPERTY VC_EXPORTED_LIBRARIES ${target})
endfunction()

# vc_library(<name> [STATIC] SOURCES ... [DEPS ...])
# Builds library vc_<name> (alias vc::<name>), static unless VC_SHARED_LIBS
# (STATIC: always, for a library that only our own programs link). Headers are included as
# "<Folder>/<File>.hpp" relative to Platform/ or the repository root.
function(vc_library name)
  cmake_parse_arguments(ARG "STATIC" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    # Header-only: an interface library with the same include roots.
    add_library(vc_${name} INTERFACE)
    add_library(vc::${name} ALIAS vc_${name})
    target_include_directories(vc_${name} INTERFACE ${VC_INCLUDE_ROOTS})
    target_link_libraries(vc_${name} INTERFACE Threads::Threads ${ARG_DEPS})
    vc_exportable(vc_${name} ${name})
    return()
  endif()
  set(kind ${VC_LIBRARY_KIND})
  if(ARG_STATIC)
    set(kind STATIC)
  endif()
  add_library(vc_${name} ${kind} ${ARG_SOURCES})
  add_library(vc::${name} ALIAS vc_${name})
  target_include_directories(vc_${name} PUBLIC ${VC_INCLUDE_ROOTS})
  target_compile_options(vc_${name} PRIVATE ${VC_WARNINGS})
  target_link_libraries(vc_${name} PUBLIC Threads::Threads ${ARG_DEPS})
  vc_exportable(vc_${name} ${name})
endfunction()

# vc_test(<name> SOURCES ... [DEPS ...] LABELS unit|integration|e2e [concurrency] [BACKGROUND_TASKS])
# (VC_TEST_RESOURCE_LOCK, when set in the folder, names a resource its tests
# take one at a time.)
# One executable per call; every test case becomes its own CTest test carrying
# the labels, so `ctest -L integration` or `-L concurrency` selects them.
# Tests run marked as a test run (VELORA_TEST_RUN=1), which turns background
# tasks off as it does under any test runner; BACKGROUND_TASKS leaves the mark
# unset for programs that exercise them.
function(vc_test name)
  cmake_parse_arguments(ARG "BACKGROUND_TASKS" "" "SOURCES;DEPS;LABELS" ${ARGN})
  set(test_run_mark ";VELORA_TEST_RUN=1")
  if(ARG_BACKGROUND_TASKS)
    set(test_run_mark "")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VC_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vc_test_support GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} TEST_LIST ${name}_TESTS DISCOVERY_TIMEOUT 60)
  # Labels are applied by a script that runs after discovery: a list of labels
  # does not survive being passed through gtest_discover_tests' PROPERTIES.
  # Tests that do not point the file roots at a temp folder of their own still
  # keep their files in a folder of their own in the build tree, never in the
  # user's data folder.
  set(label_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${label_script}"
    "if(DEFINED ${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES RESOURCE_LOCK \"${VC_TEST_RESOURCE_LOCK}\")\n"
    "  foreach(test IN LISTS ${name}_TESTS)\n"
    "    set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT \"VELORA_DATA_DIR=${CMAKE_BINARY_DIR}/test-data/\${test}${test_run_mark}\")\n"
    "  endforeach()\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_script}")
endfunction()

# vc_drawing_tests()
# For a folder whose tests draw with the ImGui front end: without a display
# (CI, as root) every run of their programs, also the listing of their tests,
# goes through a virtual X server. Call it before the vc_test()s it governs,
# since test discovery reads the runner when the target is made.
macro(vc_drawing_tests)
  if(NOT DEFINED ENV{DISPLAY} OR "$ENV{DISPLAY}" STREQUAL "")
    find_program(XVFB_RUN xvfb-run REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${XVFB_RUN} -a)
    # One at a time: xvfb-run -a picks a free display number by looking, so
    # servers started at the same moment can pick the same one.
    set(VC_TEST_RESOURCE_LOCK virtual-display)
  endif()
endmacro()
