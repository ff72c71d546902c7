# gs_install_program(PROGRAM target MODULE target): the install rules of the
# window's program and of its SQLite extension module; gs_install_console, of
# the command line. The MinGW check of make test (tests/windows_install.sh)
# runs these very rules on stand-in targets.
#
# On Windows the installed folder runs by itself: the program, the module, Qt's
# libraries and plugins (Qt's deployment, when Qt is there), the compiler's
# runtime. SQLite and zlib are linked statically (vcpkg's x64-windows-static-md
# triplet, which keeps the DLL C runtime that Qt uses), so no DLL of theirs is
# needed. $<TARGET_RUNTIME_DLLS> alone would not do: it skips the UNKNOWN
# imported targets that FindZLIB and FindSQLite3 make, and with the dynamic
# triplet zlib1.dll would be missing from the folder. The module needs no Qt
# and no DLL of the compiler's: it loads into any process, from its own folder.
#
# Where Qt's deployment cannot run (a MinGW build made on Linux has no
# windeployqt), gs_install_mingw_runtime() deploys instead: the platform plugin
# and the style, then every DLL that the installed files import, found in Qt's
# folder and the compiler's runtime (make test-windows starts the result
# under Wine with no search path).
include(GNUInstallDirs)
# Set by the windows-mingw preset: a MinGW Qt built on Linux, with no
# windeployqt to deploy it.
option(GS_DEPLOY_MINGW_RUNTIME "Deploy Qt and the MinGW runtime without windeployqt" OFF)
set(gs_packaging_dir ${CMAKE_CURRENT_LIST_DIR}/../packaging)
set(gs_tools_dir ${CMAKE_CURRENT_LIST_DIR}/../tools)

function(gs_install_program)
    cmake_parse_arguments(PARSE_ARGV 0 GS "" "PROGRAM;MODULE" "")
    install(TARGETS ${GS_PROGRAM} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # The collation and BinaryDecompress for the SQLite ODBC driver (LoadExt=).
    install(TARGETS ${GS_MODULE} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/gerador-scripts
                                 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(NOT WIN32)
        gs_install_desktop_files()
        return()
    endif()
    # Only the static-md triplets: SQLite and zlib linked in, with the DLL C
    # runtime that Qt is built for. A dynamic triplet leaves DLLs the install
    # step does not copy; a static one (x64-windows-static) builds them for
    # the static C runtime, which does not link with Qt's.
    if(DEFINED VCPKG_TARGET_TRIPLET AND NOT VCPKG_TARGET_TRIPLET MATCHES "-static-md$")
        message(FATAL_ERROR "vcpkg triplet ${VCPKG_TARGET_TRIPLET}: only a static-md triplet links SQLite and zlib "
                            "into the program with the C runtime DLL that Qt uses. Use x64-windows-static-md (the "
                            "windows-msvc presets do).")
    endif()
    if(GS_DEPLOY_MINGW_RUNTIME)
        gs_install_mingw_runtime(${GS_PROGRAM} ${GS_MODULE})
        return()
    endif()
    gs_deploy_qt(${GS_PROGRAM})
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
    include(InstallRequiredSystemLibraries)
endfunction()

# gs_install_console(PROGRAM target SUMMARY text): the command-line program,
# beside the window's. On Windows Qt's deployment runs for it too, so that
# what it imports is in the folder whatever the window imports; on Linux its
# manual page is written from its --help when it is built (not when cross-
# compiling), so that the two say the same.
function(gs_install_console)
    cmake_parse_arguments(PARSE_ARGV 0 GS "" "PROGRAM;SUMMARY" "")
    install(TARGETS ${GS_PROGRAM} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(GS_DEPLOY_MINGW_RUNTIME)
        gs_install_mingw_runtime(${GS_PROGRAM})
        return()
    endif()
    if(WIN32)
        gs_deploy_qt(${GS_PROGRAM})
        return()
    endif()
    if(CMAKE_CROSSCOMPILING)
        return()
    endif()
    if(NOT TARGET gs_manpage)
        add_executable(gs_manpage ${gs_tools_dir}/manpage/manpage.cpp)
    endif()
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${GS_PROGRAM}.1)
    # No leak report from a sanitized build may fail the build.
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
                $<TARGET_FILE:gs_manpage> $<TARGET_FILE:${GS_PROGRAM}> ${GS_PROGRAM} ${GS_SUMMARY}
                ${PROJECT_VERSION} ${page}
        COMMAND gzip -9nf ${page}
        DEPENDS gs_manpage ${GS_PROGRAM} ${gs_tools_dir}/manpage/manpage.cpp
        COMMENT "Manual page of ${GS_PROGRAM} from its --help"
        VERBATIM)
    add_custom_target(${GS_PROGRAM}-manual ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# Qt's deployment (windeployqt) for a Windows program: Qt's libraries and
# plugins that it loads, beside it.
function(gs_deploy_qt program)
    if(COMMAND qt_generate_deploy_app_script)
        if(Qt6_VERSION VERSION_GREATER_EQUAL 6.5)
            qt_generate_deploy_app_script(TARGET ${program} OUTPUT_SCRIPT deploy_script
                                          NO_UNSUPPORTED_PLATFORM_ERROR)
        else()
            qt_generate_deploy_app_script(TARGET ${program} FILENAME_VARIABLE deploy_script
                                          NO_UNSUPPORTED_PLATFORM_ERROR)
        endif()
        install(SCRIPT ${deploy_script})
    endif()
    # Any imported library that is a DLL and says so (none with the static triplet).
    install(FILES $<TARGET_RUNTIME_DLLS:${program}> DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# gs_install_mingw_runtime(targets...): the installed targets, the Qt plugins
# a window needs, and the DLLs all of them import, into the binaries' folder.
# Windows' own DLLs stay out. The plugins go to platforms/ and styles/ beside
# the program, where Qt looks for them first.
function(gs_install_mingw_runtime)
    set(installed)
    foreach(target IN LISTS ARGN)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "MODULE_LIBRARY")
            list(APPEND installed "${CMAKE_INSTALL_LIBDIR}/gerador-scripts/$<TARGET_FILE_NAME:${target}>")
        else()
            list(APPEND installed "${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>")
        endif()
    endforeach()
    if(TARGET Qt6::Gui)
        foreach(plugin_dir IN ITEMS "platforms;QWindowsIntegrationPlugin" "styles;QWindowsVistaStylePlugin")
            list(GET plugin_dir 0 dir)
            list(GET plugin_dir 1 plugin)
            if(TARGET Qt6::${plugin})
                install(FILES $<TARGET_FILE:Qt6::${plugin}> DESTINATION ${CMAKE_INSTALL_BINDIR}/${dir})
                list(APPEND installed "${CMAKE_INSTALL_BINDIR}/${dir}/$<TARGET_FILE_NAME:Qt6::${plugin}>")
            endif()
        endforeach()
    endif()
    # The C++ runtime, winpthreads and zlib1.dll lie beside the compiler's
    # libraries; Qt's DLLs beside Qt6Core.dll.
    set(dirs "$<TARGET_FILE_DIR:Qt6::Core>")
    foreach(dll IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll zlib1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(IS_ABSOLUTE "${path}")
            get_filename_component(dir "${path}" DIRECTORY)
            list(APPEND dirs "${dir}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    # CMake names a PE file's imports in lower case (qt6core.dll); on Linux the
    # folders are searched through links in lower case to their DLLs. A DLL
    # found both there and beside the program was copied by an earlier rule.
    set(lower "${CMAKE_CURRENT_BINARY_DIR}/mingw-runtime-dlls")
    install(CODE "
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${CMAKE_OBJDUMP}\")
        file(REMOVE_RECURSE \"${lower}\")
        file(MAKE_DIRECTORY \"${lower}\")
        foreach(dir IN ITEMS ${dirs})
            file(GLOB dlls \"\${dir}/*.dll\")
            foreach(dll IN LISTS dlls)
                get_filename_component(name \"\${dll}\" NAME)
                string(TOLOWER \"\${name}\" name)
                if(NOT EXISTS \"${lower}/\${name}\")
                    file(CREATE_LINK \"\${dll}\" \"${lower}/\${name}\" SYMBOLIC)
                endif()
            endforeach()
        endforeach()
        set(gs_files)
        foreach(file IN ITEMS ${installed})
            list(APPEND gs_files \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\")
        endforeach()
        file(GET_RUNTIME_DEPENDENCIES LIBRARIES \${gs_files}
             DIRECTORIES \"${lower}\"
             PRE_EXCLUDE_REGEXES [[^api-ms-]] [[^ext-ms-]]
             RESOLVED_DEPENDENCIES_VAR gs_found UNRESOLVED_DEPENDENCIES_VAR gs_windows
             CONFLICTING_DEPENDENCIES_PREFIX gs_installed_already)
        foreach(dll IN LISTS gs_found)
            file(REAL_PATH \"\${dll}\" dll)
            file(INSTALL \"\${dll}\" DESTINATION \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        endforeach()
        list(JOIN gs_windows \" \" gs_windows)
        message(STATUS \"From Windows itself: \${gs_windows}\")
    ")
endfunction()

# Linux: the desktop menu entry and its icon; the copyright file and the
# changelog that a Debian package carries.
function(gs_install_desktop_files)
    install(FILES ${gs_packaging_dir}/linux/gerador-scripts.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${gs_packaging_dir}/linux/gerador-scripts.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    install(FILES ${gs_packaging_dir}/linux/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/gerador-scripts)
    # Compressed as Debian wants it: at most, and with no time stamp.
    set(changelog ${gs_packaging_dir}/linux/changelog)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
    execute_process(COMMAND gzip -9nc ${changelog} OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
                    COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/gerador-scripts)
    # The window's manual page (the command line's is written from its --help).
    set(page ${gs_packaging_dir}/linux/gerador-scripts.1)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
    execute_process(COMMAND gzip -9nc ${page} OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/gerador-scripts.1.gz
                    COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/gerador-scripts.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
