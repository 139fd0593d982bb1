# reelsmith_library(NAME SOURCES files... [DEPS targets...])
# One static library from the listed files of the calling folder.
function(reelsmith_library NAME)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${NAME} STATIC ${ARG_SOURCES})
    target_include_directories(${NAME} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Platform)
    target_link_libraries(${NAME} PUBLIC ${ARG_DEPS})
endfunction()

# reelsmith_test(NAME SOURCES files... [LIBS targets...])
# One test executable around the shared Qt test main; each TEST becomes a ctest case.
function(reelsmith_test NAME)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${NAME} ${ARG_SOURCES})
    target_link_libraries(${NAME} PRIVATE ReelsmithTestMain ${ARG_LIBS})
    set_target_properties(${NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    # The longest test takes about 80 s on a busy machine; sanitized code runs slower: about 2
    # times with the address sanitizer, 5 to 15 with threads.
    set(timeout 600)
    if(REELSMITH_SANITIZE MATCHES "thread")
        set(timeout 3000)
    elseif(REELSMITH_SANITIZE)
        set(timeout 1500)
    endif()
    # A folder whose tests run the media libraries sets REELSMITH_TEST_FULL_STACKS (see
    # Tests/Support/FullAllocationStacks.cpp).
    if(REELSMITH_TEST_FULL_STACKS)
        target_sources(${NAME} PRIVATE ${REELSMITH_FULL_STACKS_SOURCE})
    endif()
    gtest_discover_tests(${NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        # One property only: the test main sets the environment (offscreen platform, fixed hash
        # seed), as a list here would be split into separate properties on its way to ctest.
        PROPERTIES TIMEOUT ${timeout})
endfunction()
