# reelsmith_library(NAME SOURCES files... [DEPS targets...])
# One static library from the listed files of the calling folder.
function(reelsmith_library NAME)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${NAME} STATIC ${ARG_SOURCES})
    target_include_directories(${NAME} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Platform)
    target_link_libraries(${NAME} PUBLIC ${ARG_DEPS})
endfunction()

# Gives TARGET a precompiled header of the headers named after it, which other targets may reuse
# (target_precompile_headers(... REUSE_FROM TARGET)) when they compile with the same options.
function(reelsmith_precompile_headers TARGET)
    target_precompile_headers(${TARGET} PRIVATE ${ARGN})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # Without its time stamp the header's file is the same from build to build, which the
        # compiler cache needs to serve the files that use it.
        target_compile_options(${TARGET} PRIVATE -Xclang -fno-pch-timestamp)
    endif()
endfunction()

# reelsmith_test(NAME [ISOLATED] [DISPLAY [FOCUS]] SOURCES files... [LIBS targets...])
# One test executable around the shared Qt test main (Tests/Support/TestMain.cpp), run by ctest
# as one case: starting a process per test costs more than most tests take (the suite ran 4 to 6
# times slower that way). gtest's output names the failing tests.
#   ISOLATED  each TEST runs as a ctest case in a process of its own: for tests that start the
#             program itself and must not meet each other's instances.
#   DISPLAY   the tests need a real window (OpenGL): they run on the X display that scripts/test
#             starts (Xvfb); without one they run offscreen, where OpenGL tests skip.
#   FOCUS     the tests activate windows on that display, or check which one is active: the
#             keyboard focus is one for the whole X server, and with no window manager nothing
#             gives it back once another test took it, so these run one at a time.
function(reelsmith_test NAME)
    cmake_parse_arguments(ARG "ISOLATED;DISPLAY;FOCUS" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${NAME} ${ARG_SOURCES})
    target_link_libraries(${NAME} PRIVATE ReelsmithTestMain ${ARG_LIBS})
    if(REELSMITH_PCH)
        target_precompile_headers(${NAME} REUSE_FROM ReelsmithTestHeaders)
    endif()
    set_target_properties(${NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set(environment "")
    if(ARG_DISPLAY)
        set(environment "REELSMITH_TEST_NEEDS_DISPLAY=1")
        if(REELSMITH_SANITIZE MATCHES "address")
            # The system's OpenGL driver is unloaded at exit with allocations of its own still
            # held; their stacks then lead into no module, so no suppression can name them. Memory
            # errors are still checked; leaks are checked by every other test.
            list(APPEND environment
                 "ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:detect_stack_use_after_return=1")
        endif()
    endif()
    if(NOT ARG_ISOLATED)
        # A whole executable, generous for a loaded machine: sanitized code runs about 2 times
        # slower with the address sanitizer, 5 to 15 times with threads.
        set(timeout 900)
        if(REELSMITH_SANITIZE MATCHES "thread")
            set(timeout 7200)
        elseif(REELSMITH_SANITIZE)
            set(timeout 2400)
        endif()
        add_test(NAME ${NAME} COMMAND ${NAME} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        set_tests_properties(${NAME} PROPERTIES TIMEOUT ${timeout})
        foreach(cost IN LISTS REELSMITH_TEST_COSTS)
            if(cost MATCHES "^${NAME}=([0-9]+)$")
                set_tests_properties(${NAME} PROPERTIES COST ${CMAKE_MATCH_1})
            endif()
        endforeach()
        if(environment)
            set_tests_properties(${NAME} PROPERTIES ENVIRONMENT "${environment}")
        endif()
        if(ARG_FOCUS)
            set_tests_properties(${NAME} PROPERTIES RESOURCE_LOCK x-keyboard-focus)
        endif()
        return()
    endif()
    # One case; a case that starts the program waits up to about 7 minutes for it to end.
    set(timeout 600)
    if(REELSMITH_SANITIZE MATCHES "thread")
        set(timeout 3000)
    elseif(REELSMITH_SANITIZE)
        set(timeout 900)
    endif()
    # One property only: the test main sets the rest of the environment (offscreen platform,
    # fixed hash seed), as a list here would be split into separate properties on its way to
    # ctest.
    set(properties TIMEOUT ${timeout})
    if(ARG_FOCUS)
        list(APPEND properties RESOURCE_LOCK x-keyboard-focus)
    endif()
    if(environment)
        list(APPEND properties ENVIRONMENT "${environment}")
    endif()
    gtest_discover_tests(${NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES ${properties})
endfunction()
