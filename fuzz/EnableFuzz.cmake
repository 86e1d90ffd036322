# Read right after the top-level project() call when scripts/fuzz configures its build folder
# (CMAKE_PROJECT_INCLUDE): it reads fuzz/CMakeLists.txt once the whole tree is read, so that
# the targets can link kestra_engine.
option(KESTRA_BUILD_FUZZ "Build the libFuzzer targets (clang only)" OFF)
set(KESTRA_FUZZ_LIST "${CMAKE_CURRENT_LIST_DIR}/CMakeLists.txt")
if(KESTRA_BUILD_FUZZ)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include "${KESTRA_FUZZ_LIST}")
endif()
