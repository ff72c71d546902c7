# The stand-in Qt 6 package for the Windows install check: imported targets
# for the stub Qt6Core, Qt6Gui and Qt6Widgets DLLs, and Qt's deployment step
# as windeployqt does it: every Qt DLL the program imports, beside it, and the
# platform plugin for a program that imports Qt Gui.
set(Qt6_VERSION 6.8.0)
set(Qt6_FOUND TRUE)
get_filename_component(gs_qt_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
foreach(module Core Gui Widgets)
    if(NOT TARGET Qt6::${module})
        add_library(Qt6::${module} SHARED IMPORTED)
        set_target_properties(Qt6::${module} PROPERTIES
            IMPORTED_LOCATION "${gs_qt_prefix}/bin/Qt6${module}.dll"
            IMPORTED_IMPLIB "${gs_qt_prefix}/lib/libQt6${module}.dll.a"
            INTERFACE_INCLUDE_DIRECTORIES "${gs_qt_prefix}/include")
    endif()
    set(Qt6${module}_FOUND TRUE)
endforeach()
find_program(gs_qt_objdump NAMES x86_64-w64-mingw32-objdump REQUIRED)

function(qt_generate_deploy_app_script)
    cmake_parse_arguments(PARSE_ARGV 0 arg "NO_UNSUPPORTED_PLATFORM_ERROR" "TARGET;OUTPUT_SCRIPT;FILENAME_VARIABLE" "")
    set(script "${CMAKE_CURRENT_BINARY_DIR}/deploy-${arg_TARGET}.cmake")
    file(GENERATE OUTPUT "${script}" CONTENT "
execute_process(COMMAND \"${gs_qt_objdump}\" -p \"$<TARGET_FILE:${arg_TARGET}>\" OUTPUT_VARIABLE imports
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL \"DLL Name: Qt6[A-Za-z]+\\\\.dll\" imports \"\${imports}\")
foreach(import IN LISTS imports)
    string(REPLACE \"DLL Name: \" \"\" dll \"\${import}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/bin\" TYPE SHARED_LIBRARY FILES \"${gs_qt_prefix}/bin/\${dll}\")
    if(dll STREQUAL \"Qt6Gui.dll\")
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/bin/platforms\" TYPE SHARED_LIBRARY
             FILES \"${gs_qt_prefix}/plugins/platforms/qwindows.dll\")
    endif()
endforeach()
")
    if(arg_OUTPUT_SCRIPT)
        set(${arg_OUTPUT_SCRIPT} "${script}" PARENT_SCOPE)
    else()
        set(${arg_FILENAME_VARIABLE} "${script}" PARENT_SCOPE)
    endif()
endfunction()
