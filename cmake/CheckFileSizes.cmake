# cmake -DSOURCE_DIR=<tree> -P CheckFileSizes.cmake
#
# Fails when a source, test, style sheet, CMake or script file of the tree is longer than
# max_lines lines: split it by topic (a test file into files that share a fixture header, a style
# sheet into sheets that it includes). Forms (.ui) and data files are not counted.

cmake_policy(SET CMP0057 NEW) # if(... IN_LIST ...)

set(max_lines 1000)

# Files still over the limit that are being split; the list may only shrink: an entry that is
# no longer over the limit fails until it is taken off.
set(pending_files)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "Pass -DSOURCE_DIR=<source tree>")
endif()

set(files CMakeLists.txt)
foreach(root Velmora Platform App QA Applications Tests bench)
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${root}/*.cpp ${SOURCE_DIR}/${root}/*.c ${SOURCE_DIR}/${root}/*.h
         ${SOURCE_DIR}/${root}/*.hpp ${SOURCE_DIR}/${root}/*.qss ${SOURCE_DIR}/${root}/*.py
         ${SOURCE_DIR}/${root}/*.sh ${SOURCE_DIR}/${root}/CMakeLists.txt ${SOURCE_DIR}/${root}/*.cmake)
    list(APPEND files ${found})
endforeach()
file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/Resources/*.qss ${SOURCE_DIR}/cmake/*
     ${SOURCE_DIR}/scripts/*)
list(APPEND files ${found})
list(SORT files)

set(problems "")
foreach(file ${files})
    file(READ ${SOURCE_DIR}/${file} text)
    string(LENGTH "${text}" with)
    string(REPLACE "\n" "" text "${text}")
    string(LENGTH "${text}" without)
    math(EXPR lines "${with} - ${without}")
    set(pending OFF)
    if(file IN_LIST pending_files)
        set(pending ON)
    endif()
    if(lines GREATER max_lines AND NOT pending)
        string(APPEND problems "${file}: ${lines} lines, more than ${max_lines}; split it by topic\n")
    elseif(pending AND NOT lines GREATER max_lines)
        string(APPEND problems "${file}: no longer over ${max_lines} lines; take it off pending_files\n")
    endif()
endforeach()
foreach(file ${pending_files})
    if(NOT EXISTS ${SOURCE_DIR}/${file})
        string(APPEND problems "${file}: gone; take it off pending_files\n")
    endif()
endforeach()

list(LENGTH files checked)
if(problems)
    message(FATAL_ERROR "Files too long:\n${problems}")
endif()
message(STATUS "All ${checked} files within ${max_lines} lines")
