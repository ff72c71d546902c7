# gs_install_program(PROGRAM target MODULE target): the install rules of the
# program and of its SQLite extension module. The MinGW check of make test
# (tests/windows_install.sh) runs these very rules on stand-in targets.
#
# On Windows the installed folder runs by itself: the program, the module, Qt's
# libraries and plugins (Qt's deployment, when Qt is there), the compiler's
# runtime. SQLite and zlib are linked statically (vcpkg's x64-windows-static-md
# triplet, which keeps the DLL C runtime that Qt uses), so no DLL of theirs is
# needed. $<TARGET_RUNTIME_DLLS> alone would not do: it skips the UNKNOWN
# imported targets that FindZLIB and FindSQLite3 make, and with the dynamic
# triplet zlib1.dll would be missing from the folder.
#
# Where Qt's deployment cannot run (a MinGW build made on Linux has no
# windeployqt), gs_install_mingw_runtime() deploys instead: the platform plugin
# and the style, then every DLL that the installed files import, found in Qt's
# folder and the compiler's runtime (tests/windows/run.sh starts the result
# under Wine with no search path).
include(GNUInstallDirs)
set(gs_packaging_dir ${CMAKE_CURRENT_LIST_DIR}/../packaging)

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
    if(DEFINED VCPKG_TARGET_TRIPLET AND NOT VCPKG_TARGET_TRIPLET MATCHES "static")
        message(FATAL_ERROR "vcpkg triplet ${VCPKG_TARGET_TRIPLET}: SQLite and zlib would be DLLs that the install "
                            "step does not copy. Use x64-windows-static-md (the windows-msvc presets do).")
    endif()
    if(MINGW AND CMAKE_CROSSCOMPILING AND TARGET Qt6::Core)
        gs_install_mingw_runtime(${GS_PROGRAM} ${GS_MODULE})
        return()
    endif()
    if(COMMAND qt_generate_deploy_app_script)
        if(Qt6_VERSION VERSION_GREATER_EQUAL 6.5)
            qt_generate_deploy_app_script(TARGET ${GS_PROGRAM} OUTPUT_SCRIPT deploy_script
                                          NO_UNSUPPORTED_PLATFORM_ERROR)
        else()
            qt_generate_deploy_app_script(TARGET ${GS_PROGRAM} FILENAME_VARIABLE deploy_script
                                          NO_UNSUPPORTED_PLATFORM_ERROR)
        endif()
        install(SCRIPT ${deploy_script})
    endif()
    # Any imported library that is a DLL and says so (none with the static triplet).
    install(FILES $<TARGET_RUNTIME_DLLS:${GS_PROGRAM}> DESTINATION ${CMAKE_INSTALL_BINDIR})
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
    include(InstallRequiredSystemLibraries)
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
endfunction()
