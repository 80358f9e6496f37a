# How our own code is compiled, for the project and for the fuzz project alike: C++20,
# RelWithDebInfo unless a build type is given, and the warnings and float flags below on every
# target that the including project defines (its folder and all folders added below it), given
# once that project's CMakeLists.txt has been read to the end, so that no target can be left out.
# Prebuilt libraries from the system see none of these flags.
include_guard(GLOBAL)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

# Float arithmetic is fixed to the operation: no fused multiply-add, never -ffast-math; the tests
# compare exact float results.
set(VELMO_COMPILE_OPTIONS -Wall -Wextra -ffp-contract=off)
# CI turns warnings in our own code into errors (.ci/run); the system libraries' headers are
# included as system headers and stay out of it.
option(VELMO_WARNINGS_AS_ERRORS "Make a warning in the project's own code fail its build (-Werror)" OFF)
if(VELMO_WARNINGS_AS_ERRORS)
  list(APPEND VELMO_COMPILE_OPTIONS -Werror)
endif()

# velmo_compile_options_below(<source folder>): the options above for each target compiled there
# or in a folder added below it.
function(velmo_compile_options_below dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:C,CXX>:${VELMO_COMPILE_OPTIONS}>")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    velmo_compile_options_below(${subdir})
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL velmo_compile_options_below ${CMAKE_SOURCE_DIR})
