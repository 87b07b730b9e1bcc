# How the program is installed.
#
# The program keeps its settings file beside itself, so on Linux it is installed as one folder
# (program and data) that its user can write, under a prefix the user owns such as ~/.local,
# with a link to it in bin/ and the desktop entry, metainfo and icons in share/.
#
# Components:
#   program   <libdir>/jolking-dorvel/ (program, phrases_v6.txt, Dorvels/, icons/),
#             bin/JolkingDorvelv6 and its manual page
#   desktop   share/applications, share/metainfo and share/icons/hicolor
#   autostart the desktop entry once more, in the folder of programs started at login; left out
#             of a plain install
#   debian    the copyright file and the changelog the Debian package carries; left out of a
#             plain install
#   portable  the program's folder (on macOS, the bundle) at the top of the prefix; left out of a
#             plain install, it is what the CPack archive holds
include(GNUInstallDirs)

if(APPLE)
    # The bundle carries its data and icon (cmake/packaging.cmake).
    install(TARGETS JolkingDorvelv6 BUNDLE DESTINATION . COMPONENT portable)
    return()
endif()

function(dorvel_install_program_folder destination component)
    install(TARGETS JolkingDorvelv6 RUNTIME DESTINATION ${destination}
            COMPONENT ${component} ${ARGN})
    foreach(file IN LISTS DORVEL_DATA_FILES)
        cmake_path(GET file PARENT_PATH folder)
        install(FILES ${DORVEL_RESOURCE_DIR}/${file} DESTINATION ${destination}/${folder}
                COMPONENT ${component} ${ARGN})
    endforeach()
endfunction()

# The installed program uses the system's Qt only: no library path of its own (Qt's project
# setup would give it $ORIGIN, which lets a library lying beside it take Qt's place).
set_target_properties(JolkingDorvelv6 PROPERTIES INSTALL_RPATH "")

set(DORVEL_APP_DIR ${CMAKE_INSTALL_LIBDIR}/jolking-dorvel)
dorvel_install_program_folder(${DORVEL_APP_DIR} program)
dorvel_install_program_folder(. portable EXCLUDE_FROM_ALL)

# bin/JolkingDorvelv6 is a relative link to the program, which resolves it and finds its data
# beside the real file.
foreach(dir IN ITEMS CMAKE_INSTALL_BINDIR CMAKE_INSTALL_LIBDIR)
    if(IS_ABSOLUTE "${${dir}}")
        message(FATAL_ERROR "${dir} must be relative to the prefix, not ${${dir}}")
    endif()
endforeach()
cmake_path(RELATIVE_PATH DORVEL_APP_DIR BASE_DIRECTORY ${CMAKE_INSTALL_BINDIR}
           OUTPUT_VARIABLE dorvel_link_target)
set(dorvel_link ${CMAKE_CURRENT_BINARY_DIR}/install-link/JolkingDorvelv6)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/install-link)
file(CREATE_LINK ${dorvel_link_target}/JolkingDorvelv6 ${dorvel_link} SYMBOLIC)
install(FILES ${dorvel_link} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)

install(FILES ${DORVEL_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES ${DORVEL_PACKAGING_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/jolking-dorvel
        COMPONENT debian EXCLUDE_FROM_ALL)

install(FILES ${DORVEL_PACKAGING_DIR}/${DORVEL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
install(DIRECTORY ${DORVEL_RESOURCE_DIR}/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT desktop)

# The desktop entry starts the program by the full path of its link, so it works whatever the
# prefix, also one whose bin/ is not on PATH. That path is known only at install time.
function(dorvel_install_desktop_entry component destination)
    install(CODE "
        set(dorvel_template \"${DORVEL_PACKAGING_DIR}/${DORVEL_APP_ID}.desktop.in\")
        set(dorvel_output \"${CMAKE_CURRENT_BINARY_DIR}/${component}/${DORVEL_APP_ID}.desktop\")
        set(dorvel_bindir \"${CMAKE_INSTALL_BINDIR}\")
        set(dorvel_destination \"${destination}\")
        include(\"${CMAKE_CURRENT_LIST_DIR}/install_desktop_entry.cmake\")
    " COMPONENT ${component} ${ARGN})
endfunction()

dorvel_install_desktop_entry(desktop ${CMAKE_INSTALL_DATADIR}/applications)
# Start at login, on request only: the same entry in the autostart folder (the rule is in
# cmake/install_desktop_entry.cmake).
dorvel_install_desktop_entry(autostart autostart EXCLUDE_FROM_ALL)
