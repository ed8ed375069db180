# Helpers shared by the project's CMake files.

# velmora_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [ENV <VAR=value...>]
#                  [RESOURCE_LOCK <names...>] [LAUNCHER <program>])
# One QtTest program per logic unit, run offscreen. Programs that share a
# RESOURCE_LOCK name (stored data of the local stack that one of them changes
# and another relies on) never run at the same time. A LAUNCHER runs the test
# program (its path and arguments follow); its exit code 77 reports the test
# skipped.
function(velmora_add_test name)
  cmake_parse_arguments(ARG "" "LAUNCHER" "SOURCES;LIBS;LABELS;ENV;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  if(ARG_LAUNCHER)
    add_test(NAME ${name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "VELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "VELMORA_BUILD_DIR=${PROJECT_BINARY_DIR}" ${ARG_ENV})
  # A sanitized build runs several times slower: it gets three times as long.
  if(VELMORA_SANITIZE)
    set(timeout 900)
  else()
    set(timeout 300)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
endfunction()

# velmora_logic_library(<name> <dir> LIBS <targets...>): every .cpp of <dir>
# (not its screens/ folder) as one static, position-independent library.
function(velmora_logic_library name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${dir} ${PROJECT_SOURCE_DIR}/app)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  # Compiled for app.so, which exports only its entry routine.
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# velmora_screens_library(<name> <dir> LIBS <targets...>): every .cpp of
# <dir>/screens as one static library; the only code that links Qt Widgets.
function(velmora_screens_library name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/screens/*.cpp" "${dir}/screens/*.h")
  if(NOT sources)
    set(sources "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${dir}/screens)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} Qt6::Widgets)
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
