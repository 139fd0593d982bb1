# cmake -DBUILD_DIR=<build> -P CheckInstall.cmake
#
# Installs the build into a fresh prefix under the temporary folder and checks that the command,
# the program's resources, the menu entry and its icon land where the desktop looks for them.

if(NOT BUILD_DIR)
    message(FATAL_ERROR "Pass -DBUILD_DIR=<build tree>")
endif()
set(tmp "$ENV{TMPDIR}")
if(NOT tmp)
    set(tmp /tmp)
endif()
string(RANDOM LENGTH 8 tag)
set(prefix "${tmp}/reelsmith-install-${tag}")

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(problems "")
if(NOT result EQUAL 0)
    string(APPEND problems "cmake --install failed: ${output}\n")
endif()
include(GNUInstallDirs)
foreach(file
        ${CMAKE_INSTALL_BINDIR}/reelsmith
        ${CMAKE_INSTALL_LIBDIR}/reelsmith/Reelsmith
        ${CMAKE_INSTALL_LIBDIR}/reelsmith/Resources/Styles/dark.qss
        ${CMAKE_INSTALL_LIBDIR}/reelsmith/Resources/Presets
        ${CMAKE_INSTALL_DATADIR}/applications/reelsmith.desktop
        ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps/reelsmith.svg)
    if(NOT EXISTS ${prefix}/${file})
        string(APPEND problems "missing after install: ${file}\n")
    endif()
endforeach()
if(EXISTS ${prefix}/${CMAKE_INSTALL_BINDIR}/reelsmith)
    file(REAL_PATH ${prefix}/${CMAKE_INSTALL_BINDIR}/reelsmith command)
    file(REAL_PATH ${prefix}/${CMAKE_INSTALL_LIBDIR}/reelsmith/Reelsmith program)
    if(NOT command STREQUAL program)
        string(APPEND problems "bin/reelsmith does not lead to the installed program\n")
    endif()
endif()
file(REMOVE_RECURSE ${prefix})
if(problems)
    message(FATAL_ERROR "${problems}")
endif()
