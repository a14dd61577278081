# The compile settings every target of the project shares. Each target links
# tarvelle_options (PRIVATE); tarvelle_check_options() at the end of the top
# build file refuses a target that does not, so no target drifts.

add_library(tarvelle_options INTERFACE)
target_compile_features(tarvelle_options INTERFACE cxx_std_20)
# Sources include each other from the source root ("text/text.h"); generated
# headers ("tarvelle_version.h") live in the build folder.
target_include_directories(tarvelle_options INTERFACE
  ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
target_compile_options(tarvelle_options INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Woverloaded-virtual)
if(TARVELLE_WERROR)
  target_compile_options(tarvelle_options INTERFACE -Werror)
endif()
if(TARVELLE_SANITIZE)
  target_compile_options(tarvelle_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(tarvelle_options INTERFACE -fsanitize=address,undefined)
endif()
if(TARVELLE_FUZZ)
  # Every library is instrumented, so that libFuzzer sees the coverage inside them.
  target_compile_options(tarvelle_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# The version, written once in project(), as the tool names it ("v1.3").
set(TARVELLE_VERSION_TAG "v${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarvelle_version.h.in
  ${PROJECT_BINARY_DIR}/generated/tarvelle_version.h @ONLY)

# Fails the configuration when a program or library of `dir` (or below) does
# not link tarvelle_options.
function(tarvelle_check_options dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    get_target_property(libs ${target} LINK_LIBRARIES)
    if(NOT "tarvelle_options" IN_LIST libs)
      message(FATAL_ERROR "${target} (${dir}) does not link tarvelle_options: add "
        "target_link_libraries(${target} PRIVATE tarvelle_options)")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    tarvelle_check_options(${subdir})
  endforeach()
endfunction()
