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
include(GNUInstallDirs)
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
