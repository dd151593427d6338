# zorvelo_layer(<target> <folder> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# Builds every .cpp of <folder> into a static library; a folder without
# sources yet becomes an interface library so dependants still configure.
function(zorvelo_layer target folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${folder})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${folder})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Every test gets a time limit, so that a test that hangs fails instead of
# stopping the whole run. The slowest take under 20 s in the sanitizer build.
set(ZORVELO_TEST_TIMEOUT 120 CACHE STRING "Time limit of each test, in seconds")

# zorvelo_tests(<folder> <libs...>): one GoogleTest executable per *Test.cpp
# file of <folder>, so a broken test file only breaks its own executable.
function(zorvelo_tests folder)
  file(GLOB test_sources CONFIGURE_DEPENDS ${folder}/*Test.cpp)
  get_filename_component(layer ${folder} NAME)
  set(test_env "QT_QPA_PLATFORM=offscreen" "SDL_AUDIODRIVER=dummy")
  if(ZORVELO_SANITIZE)
    # Leaks inside third-party libraries are suppressed by name; any other
    # leak, and any undefined behaviour, fails the test.
    list(APPEND test_env
      "ASAN_OPTIONS=detect_leaks=1"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  foreach(src ${test_sources})
    get_filename_component(name ${src} NAME_WE)
    set(exe test_${layer}_${name})
    add_executable(${exe} ${src})
    target_link_libraries(${exe} PRIVATE ${ARGN} zorvelo_test_support GTest::gtest GTest::gmock)
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60)
    # gtest_discover_tests flattens a list given in PROPERTIES, which keeps
    # only the first variable of ENVIRONMENT: set it, and the time limit, on
    # the discovered tests from a script that runs after theirs.
    set(env_script ${CMAKE_CURRENT_BINARY_DIR}/${exe}_env.cmake)
    file(CONFIGURE OUTPUT ${env_script} CONTENT
      "if(${exe}_TESTS)\n  set_tests_properties(\${${exe}_TESTS} PROPERTIES ENVIRONMENT [==[${test_env}]==] TIMEOUT ${ZORVELO_TEST_TIMEOUT})\nendif()\n"
      @ONLY)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_script})
  endforeach()
endfunction()
