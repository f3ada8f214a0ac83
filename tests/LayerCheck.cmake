# Checks that every #include "<folder>/..." of src/ and tests/ follows the layers of the program:
#
#     platform <- records <- core <- fleet <- agent <- console <- app
#
# A folder may include its own layer and the layers below it, never one above. The packages (credentials,
# heartbeat, and trendplot, a library of its own that the console loads) include Qt and their own folder
# only, and only the agent and the layers above it include them. Below them all lies the floor package
# httpreply (whether an HTTP answer came whole): it includes Qt and its own folder only, and every folder
# may include it. Nothing in src/ includes tools/; tools may include anything.
#
# tests/<folder> follows the rule of src/<folder>. A file of tests/support may be included by a test folder
# only when everything it needs (the src folders it includes, directly or through other support files)
# is allowed there; the files of the base support library (base_support_files in
# tests/support/CMakeLists.txt) need nothing but Qt.
#
# Inside src/console the folders are layered the same way:
#
#     base <- kit <- roster <- the areas <- shell
#
# base is the floor every page stands on (the environment, the page and its model, the tick, the view
# rules); kit the shared widgets; roster the fleet's machines; the areas (one folder a page or window:
# alerts, dashboard, machine, policy, ...) include only the three below them and their own folder, never
# another area; shell (the main window, the sidebar, the tray menu, the routing to pages) sits on top.
#
# Run: cmake -DSOURCE_DIR=<repository> -P tests/LayerCheck.cmake  (a CTest test runs it).

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
    get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(layers platform records core fleet agent console app)
set(packages credentials heartbeat trendplot)
set(floor_packages httpreply)
set(src_folders ${layers} ${packages} ${floor_packages})
list(FIND layers agent agent_rank)

# The first folder of every quoted include with a folder ("core/AppLog.h" -> core), one per line, as
# "<line number>:<include>" pairs in `out`.
function(quoted_includes file out)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"]*\"")
    set(result "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" path "${line}")
        list(APPEND result "${path}")
    endforeach()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Sets `out` to an empty text when a file of `from` (a src or tests folder) may include the src folder
# `target`, else to the reason.
function(include_rule from target out)
    set(reason "")
    list(FIND layers "${from}" from_rank)
    list(FIND layers "${target}" target_rank)
    list(FIND packages "${from}" from_package)
    list(FIND packages "${target}" target_package)
    list(FIND floor_packages "${from}" from_floor)
    list(FIND floor_packages "${target}" target_floor)
    if(from STREQUAL "tools" OR from STREQUAL target)
        # tools include anything; a folder includes itself
    elseif(from_floor GREATER -1)
        set(reason "the ${from} package may include only Qt and its own folder")
    elseif(target_floor GREATER -1)
        # every folder may include a floor package
    elseif(from_package GREATER -1)
        set(reason "the ${from} package may include only Qt and its own folder")
    elseif(target_rank GREATER -1 AND from_rank GREATER -1 AND target_rank GREATER from_rank)
        set(reason "${from} is below ${target}")
    elseif(target_package GREATER -1 AND from_rank GREATER -1 AND from_rank LESS agent_rank)
        set(reason "only the agent and the layers above it use the ${target} package")
    endif()
    set(${out} "${reason}" PARENT_SCOPE)
endfunction()

set(violations "")
macro(report file include reason)
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
    list(APPEND violations "${shown}: #include \"${include}\": ${reason}")
endmacro()

# --- what each support file needs ---------------------------------------------------------------------------

file(GLOB support_files RELATIVE "${SOURCE_DIR}/tests/support" "${SOURCE_DIR}/tests/support/*.h"
     "${SOURCE_DIR}/tests/support/*.cpp")
foreach(name IN LISTS support_files)
    string(MAKE_C_IDENTIFIER "${name}" id)
    set(needs_${id} "")
    set(uses_${id} "")
    quoted_includes("${SOURCE_DIR}/tests/support/${name}" includes)
    foreach(path IN LISTS includes)
        string(REGEX REPLACE "/.*$" "" top "${path}")
        if(top STREQUAL "support")
            string(REGEX REPLACE "^support/" "" used "${path}")
            list(APPEND uses_${id} "${used}")
        elseif(top IN_LIST src_folders)
            list(APPEND needs_${id} "${top}")
        elseif(top STREQUAL "tools")
            list(APPEND needs_${id} "tools")
        endif()
    endforeach()
endforeach()
# A header needs what its source file needs (a test that includes it links that file).
foreach(name IN LISTS support_files)
    string(REGEX REPLACE "\\.h$" ".cpp" source "${name}")
    if(NOT source STREQUAL name AND source IN_LIST support_files)
        string(MAKE_C_IDENTIFIER "${name}" id)
        list(APPEND uses_${id} "${source}")
    endif()
endforeach()
# Through the support files each one uses (a few rounds reach every chain there is).
foreach(round RANGE 4)
    foreach(name IN LISTS support_files)
        string(MAKE_C_IDENTIFIER "${name}" id)
        foreach(used IN LISTS uses_${id})
            string(MAKE_C_IDENTIFIER "${used}" used_id)
            list(APPEND needs_${id} ${needs_${used_id}})
        endforeach()
        list(REMOVE_DUPLICATES needs_${id})
    endforeach()
endforeach()

# The base support library's files need nothing but Qt.
file(STRINGS "${SOURCE_DIR}/tests/support/CMakeLists.txt" base_line REGEX "^set\\(base_support_files ")
string(REGEX REPLACE "^set\\(base_support_files ([^)]*)\\).*$" "\\1" base_files "${base_line}")
string(REPLACE " " ";" base_files "${base_files}")
if(NOT base_files)
    list(APPEND violations "tests/support/CMakeLists.txt: no base_support_files list found")
endif()
foreach(name IN LISTS base_files)
    string(MAKE_C_IDENTIFIER "${name}" id)
    if(needs_${id})
        list(APPEND violations "tests/support/${name}: in the base support library but needs ${needs_${id}}")
    endif()
endforeach()

# --- inside the console --------------------------------------------------------------------------------------

set(console_layers base kit roster areas shell)
# Sets `out` to an empty text when a file of the console folder `from` may include the console folder
# `target`, else to the reason.
function(console_rule from target out)
    set(reason "")
    set(from_layer "${from}")
    set(target_layer "${target}")
    if(NOT from IN_LIST console_layers)
        set(from_layer areas)
    endif()
    if(NOT target IN_LIST console_layers)
        set(target_layer areas)
    endif()
    list(FIND console_layers "${from_layer}" from_rank)
    list(FIND console_layers "${target_layer}" target_rank)
    if(from STREQUAL target)
        # a folder includes itself
    elseif(target_rank GREATER from_rank)
        set(reason "console/${from} is below console/${target} (base <- kit <- roster <- areas <- shell)")
    elseif(from_layer STREQUAL "areas" AND target_layer STREQUAL "areas")
        set(reason "an area never includes another area: what two areas share belongs in kit or base")
    endif()
    set(${out} "${reason}" PARENT_SCOPE)
endfunction()

file(GLOB console_files "${SOURCE_DIR}/src/console/*.h" "${SOURCE_DIR}/src/console/*.cpp")
foreach(file IN LISTS console_files)
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
    list(APPEND violations "${shown}: every console file belongs to a folder (base, kit, roster, an area, shell)")
endforeach()
file(GLOB console_folders LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}/src/console" "${SOURCE_DIR}/src/console/*")
foreach(folder IN LISTS console_folders)
    if(NOT IS_DIRECTORY "${SOURCE_DIR}/src/console/${folder}")
        continue()
    endif()
    file(GLOB_RECURSE files "${SOURCE_DIR}/src/console/${folder}/*.h" "${SOURCE_DIR}/src/console/${folder}/*.cpp")
    foreach(file IN LISTS files)
        quoted_includes("${file}" includes)
        foreach(path IN LISTS includes)
            if(NOT path MATCHES "^console/([^/]+)/")
                continue()
            endif()
            console_rule("${folder}" "${CMAKE_MATCH_1}" reason)
            if(reason)
                report("${file}" "${path}" "${reason}")
            endif()
        endforeach()
    endforeach()
endforeach()

# --- every folder of src/ and tests/ ------------------------------------------------------------------------

set(checked 0)
foreach(kind src tests)
    file(GLOB folders LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}/${kind}" "${SOURCE_DIR}/${kind}/*")
    foreach(folder IN LISTS folders)
        if(NOT IS_DIRECTORY "${SOURCE_DIR}/${kind}/${folder}" OR folder STREQUAL "support")
            continue()
        endif()
        file(GLOB_RECURSE files "${SOURCE_DIR}/${kind}/${folder}/*.h" "${SOURCE_DIR}/${kind}/${folder}/*.cpp")
        foreach(file IN LISTS files)
            math(EXPR checked "${checked} + 1")
            quoted_includes("${file}" includes)
            foreach(path IN LISTS includes)
                string(REGEX REPLACE "/.*$" "" top "${path}")
                if(top IN_LIST src_folders)
                    include_rule("${folder}" "${top}" reason)
                elseif(top STREQUAL "tools")
                    set(reason "")
                    if(kind STREQUAL "src")
                        set(reason "the program never includes the tools")
                    endif()
                elseif(top STREQUAL "support" AND kind STREQUAL "tests")
                    string(REGEX REPLACE "^support/" "" name "${path}")
                    string(MAKE_C_IDENTIFIER "${name}" id)
                    set(reason "")
                    foreach(need IN LISTS needs_${id})
                        if(need STREQUAL "tools")
                            continue()
                        endif()
                        include_rule("${folder}" "${need}" why)
                        if(why)
                            set(reason "it needs ${need} (${why})")
                            break()
                        endif()
                    endforeach()
                else()
                    continue()
                endif()
                if(reason)
                    report("${file}" "${path}" "${reason}")
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()

list(LENGTH violations count)
if(count GREATER 0)
    foreach(line IN LISTS violations)
        message("${line}")
    endforeach()
    message(FATAL_ERROR "${count} include(s) against the layers (platform <- records <- core <- fleet <- agent "
                        "<- console <- app; the packages on Qt and httpreply only; in the console base <- kit <- roster "
                        "<- areas <- shell)")
endif()
message(STATUS "Layers kept: ${checked} files checked")
