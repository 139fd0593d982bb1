# reelsmith_library(NAME SOURCES files... [DEPS targets...])
# One static library from the listed files of the calling folder.
function(reelsmith_library NAME)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${NAME} STATIC ${ARG_SOURCES})
    target_include_directories(${NAME} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Platform)
    target_link_libraries(${NAME} PUBLIC ${ARG_DEPS})
endfunction()

# reelsmith_test(NAME [ISOLATED] SOURCES files... [LIBS targets...])
# One test executable around the shared Qt test main. In the normal build each TEST is a ctest case
# in a process of its own. Sanitizer builds run each executable whole, as one ctest case: a
# sanitized process takes about half a second of CPU to start and end, which over 800 cases was
# two thirds of the sanitizer run. ISOLATED executables keep one process per case there too
# (their cases start the program itself and must not meet each other's instances).
function(reelsmith_test NAME)
    cmake_parse_arguments(ARG "ISOLATED" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${NAME} ${ARG_SOURCES})
    target_link_libraries(${NAME} PRIVATE ReelsmithTestMain ${ARG_LIBS})
    set_target_properties(${NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    # A folder whose tests run the media libraries sets REELSMITH_TEST_FULL_STACKS (see
    # Tests/Support/FullAllocationStacks.cpp).
    if(REELSMITH_TEST_FULL_STACKS)
        target_sources(${NAME} PRIVATE ${REELSMITH_FULL_STACKS_SOURCE})
    endif()
    if(REELSMITH_SANITIZE AND NOT ARG_ISOLATED)
        # A whole executable: the longest takes about 7 minutes with the address sanitizer on a
        # busy machine; threads are checked 5 to 15 times slower than normal code runs.
        set(timeout 2400)
        if(REELSMITH_SANITIZE MATCHES "thread")
            set(timeout 7200)
        endif()
        add_test(NAME ${NAME} COMMAND ${NAME} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        set_tests_properties(${NAME} PROPERTIES TIMEOUT ${timeout})
        return()
    endif()
    # The longest case takes about 80 s on a busy machine; sanitized code runs slower: about 2
    # times with the address sanitizer, 5 to 15 with threads.
    set(timeout 600)
    if(REELSMITH_SANITIZE MATCHES "thread")
        set(timeout 3000)
    elseif(REELSMITH_SANITIZE)
        set(timeout 1500)
    endif()
    gtest_discover_tests(${NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        # One property only: the test main sets the environment (offscreen platform, fixed hash
        # seed), as a list here would be split into separate properties on its way to ctest.
        PROPERTIES TIMEOUT ${timeout})
endfunction()
