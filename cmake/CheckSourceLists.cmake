# cmake -DSOURCE_DIR=<tree> -P CheckSourceLists.cmake
#
# Fails unless every target lists its files explicitly: no CMakeLists.txt gathers files with
# file(GLOB ...), and every source, header, form and resource file is named, by its path
# relative to the folder, in the CMakeLists.txt of its folder or of a folder above it.

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "Pass -DSOURCE_DIR=<source tree>")
endif()

set(roots Velmora Platform App QA Applications Tests bench)
set(problems "")

set(lists "")
foreach(root ${roots})
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${root}/CMakeLists.txt)
    list(APPEND lists ${found})
endforeach()
file(GLOB helpers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/cmake/*.cmake)
list(FILTER helpers EXCLUDE REGEX "^cmake/Check")
list(APPEND lists CMakeLists.txt ${helpers})
list(SORT lists)
foreach(list_file ${lists})
    file(STRINGS ${SOURCE_DIR}/${list_file} globbing REGEX "file[ \t]*\\([ \t]*GLOB")
    if(globbing)
        string(APPEND problems "${list_file}: gathers files or folders with file(GLOB...); name them instead\n")
    endif()
endforeach()

set(files "")
foreach(root ${roots})
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${root}/*.cpp ${SOURCE_DIR}/${root}/*.h ${SOURCE_DIR}/${root}/*.hpp
         ${SOURCE_DIR}/${root}/*.ui ${SOURCE_DIR}/${root}/*.qrc)
    list(APPEND files ${found})
endforeach()
list(SORT files)

foreach(file ${files})
    # Walk up from the file's folder; each CMakeLists.txt on the way may name it.
    get_filename_component(dir ${file} DIRECTORY)
    set(named OFF)
    set(seen_list OFF)
    while(NOT named)
        if(EXISTS ${SOURCE_DIR}/${dir}/CMakeLists.txt)
            set(seen_list ON)
            file(RELATIVE_PATH relative ${SOURCE_DIR}/${dir} ${SOURCE_DIR}/${file})
            file(READ ${SOURCE_DIR}/${dir}/CMakeLists.txt text)
            string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${relative}")
            if(text MATCHES "(^|[ \t\n(\"/}])${pattern}([ \t\n)\"]|$)")
                set(named ON)
            endif()
        endif()
        if(dir STREQUAL "" OR dir STREQUAL ".")
            break()
        endif()
        get_filename_component(dir ${dir} DIRECTORY)
    endwhile()
    if(NOT named AND seen_list)
        string(APPEND problems "${file}: not named in a CMakeLists.txt of its folder or above\n")
    endif()
endforeach()

if(problems)
    message(FATAL_ERROR "Source lists not explicit:\n${problems}")
endif()
list(LENGTH files checked)
message(STATUS "All ${checked} files are listed explicitly")
