# cmake -DSOURCE_DIR=<tree> -P CheckLayers.cmake
#
# Fails when an #include breaks the layering:
# - FFmpeg headers (libav*, libsw*, libpostproc) are included only by Platform/MediaEngine, the
#   one wrapper of those libraries, and by its own tests;
# - every other include points down: a folder includes its own headers and those of folders of
#   a lower rank (the table below, bottom up). Tests may include any layer.
# - inside the program (Applications/Reelsmith) each subfolder is a layer of its own (and a
#   library target of its own, linked in the same direction), and the files at its top, the
#   start-up, are the layer above them all. A form's custom widget headers count as its
#   includes.
# A new folder joins the table before it can include or be included.

cmake_policy(SET CMP0057 NEW) # if(... IN_LIST ...)

set(ranks
    Velmora 0
    BaseFacets 10
    VelmoraStreams 20 BaseClock 20 BaseTranslation 20 FaultCatcher 20 Usb 20 RasterSteward 20
    AvKinds 20
    MediaEngine 30
    PipelineFacets 40
    SetupFacets 50 TuningSets 50
    ProbeAssist 60
    TranscodeBase 70 ConsumerFacade 70 BaseSteward 70
    ProgramToolbox 80 LoomToolbox 80 LoomControls 80 UsageMeterForge 80 PlayoutMotor 80
    SoundOutlet 75
    ProgramShell 90
    BaseProgram 100 CrosstalkKeeper 100 FaultReportBridge 100 RasterToggleFacade 100
    UpgradeInspector 100 ShortcutSteward 100 Rulebooks 100 BaseMeter 100 CompressionRuleKeeper 100
    LoomAvControls 110 PlayoutPanels 110 FramePainterPanels 110
    QA/QASupport 120 App/AccelerationHelper 120
    Applications/Reelsmith/Common 200 Applications/Reelsmith/Tooltips 200
    Applications/Reelsmith/Widgets 201
    Applications/Reelsmith/Cut 202 Applications/Reelsmith/Export 202
    Applications/Reelsmith/Effect 203
    Applications/Reelsmith/Statistics 204
    Applications/Reelsmith/Utils 205
    Applications/Reelsmith/Player 206 Applications/Reelsmith/DeviceDetector 206
    Applications/Reelsmith/Presets 207
    Applications/Reelsmith/QualityEditor 208 Applications/Reelsmith/Preferences 208
    Applications/Reelsmith/Tutorial 208
    Applications/Reelsmith/FileList 209
    Applications/Reelsmith/MainWindow 210
    Applications/Reelsmith/WatchFolder 211
    Applications/Reelsmith/Mediators 212
    Applications/Reelsmith 213)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "Pass -DSOURCE_DIR=<source tree>")
endif()

list(LENGTH ranks count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ranks ${i} name)
    list(GET ranks ${j} rank)
    set(rank_${name} ${rank})
endforeach()

# The layer folder of a path relative to the tree ("Platform/X/..." is X), or "" for none.
function(layer_of path out)
    set(result "")
    if(path MATCHES "^Applications/Reelsmith/[^/]+$")
        set(result Applications/Reelsmith)
    elseif(path MATCHES "^(Applications/Reelsmith/[^/]+)/")
        set(result ${CMAKE_MATCH_1})
    elseif(path MATCHES "^Platform/([^/]+)/")
        set(result ${CMAKE_MATCH_1})
    elseif(path MATCHES "^((Applications|App|QA)/[^/]+)/")
        set(result ${CMAKE_MATCH_1})
    elseif(path MATCHES "^Velmora/")
        set(result Velmora)
    endif()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(problems "")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/Velmora/*.h ${SOURCE_DIR}/Velmora/*.cpp
     ${SOURCE_DIR}/Platform/*.h ${SOURCE_DIR}/Platform/*.cpp
     ${SOURCE_DIR}/App/*.h ${SOURCE_DIR}/App/*.cpp
     ${SOURCE_DIR}/QA/*.h ${SOURCE_DIR}/QA/*.cpp
     ${SOURCE_DIR}/Applications/*.h ${SOURCE_DIR}/Applications/*.cpp ${SOURCE_DIR}/Applications/*.ui
     ${SOURCE_DIR}/Tests/*.h ${SOURCE_DIR}/Tests/*.cpp
     ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/*.cpp)
list(SORT files)

foreach(file ${files})
    if(file MATCHES "\\.ui$")
        file(STRINGS ${SOURCE_DIR}/${file} headers REGEX "<header[^>]*>[^<]+</header>")
        set(includes "")
        foreach(line ${headers})
            string(REGEX REPLACE ".*<header[^>]*>[ \t]*([^< \t]+)[ \t]*</header>.*" "#include \"\\1\"" line "${line}")
            list(APPEND includes "${line}")
        endforeach()
    else()
        file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    endif()
    if(NOT includes)
        continue()
    endif()
    get_filename_component(dir ${file} DIRECTORY)
    layer_of(${file} from)
    set(from_tests OFF)
    if(file MATCHES "^(Tests|bench)/")
        set(from_tests ON)
    endif()
    foreach(line ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header "${line}")

        if(header MATCHES "^(libav[a-z]*|libsw[a-z]*|libpostproc)/")
            if(NOT file MATCHES "^(Platform|Tests/Platform)/MediaEngine/")
                string(APPEND problems
                       "${file}: includes the FFmpeg header <${header}>; only Platform/MediaEngine may, wrap what you need there\n")
            endif()
            continue()
        endif()

        if(from_tests OR from STREQUAL "")
            continue()
        endif()
        # Where the header lies: beside the file, under Platform/, or from the tree's root.
        set(target "")
        if(EXISTS ${SOURCE_DIR}/${dir}/${header})
            set(target ${dir}/${header})
        elseif(EXISTS ${SOURCE_DIR}/Platform/${header})
            set(target Platform/${header})
        elseif(EXISTS ${SOURCE_DIR}/${header})
            set(target ${header})
        else()
            continue()   # a system, Qt or generated header
        endif()
        layer_of(${target} to)
        if(to STREQUAL "" OR to STREQUAL from)
            continue()
        endif()
        if(NOT DEFINED rank_${from})
            string(APPEND problems "${file}: the folder ${from} has no place in the layer table of cmake/CheckLayers.cmake\n")
        elseif(NOT DEFINED rank_${to})
            string(APPEND problems "${file}: includes ${header} of ${to}, which has no place in the layer table of cmake/CheckLayers.cmake\n")
        elseif(NOT rank_${to} LESS rank_${from})
            string(APPEND problems
                   "${file}: includes ${header}: ${from} may include only lower layers, and ${to} is not below it\n")
        endif()
    endforeach()
endforeach()

if(problems)
    message(FATAL_ERROR "Layering broken:\n${problems}")
endif()
list(LENGTH files checked)
message(STATUS "Layering kept in ${checked} files")
