# Native Wayland extras, each optional: a build without them runs as before.
#  - The Wayland client library: whether the compositor offers the layer shell (asked before Qt
#    starts), and fullscreen windows listed by wlroots' foreign-toplevel protocol.
#  - KDE's protocol files (Debian's plasma-wayland-protocols): fullscreen windows in KWin's own
#    list as well.
#  - LayerShellQt (Qt 6.6 or newer): the main window as a layer surface, above other windows.
if(APPLE)
    return()
endif()

pkg_check_modules(WAYLAND_CLIENT IMPORTED_TARGET wayland-client)
find_program(WAYLAND_SCANNER wayland-scanner)
if(WAYLAND_CLIENT_FOUND AND WAYLAND_SCANNER)
    set(protocol ${CMAKE_CURRENT_SOURCE_DIR}/quiet/protocols/foreign-toplevel-v1.xml)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
    file(MAKE_DIRECTORY ${generated})
    add_custom_command(
        OUTPUT ${generated}/wlr-foreign-toplevel-client.h ${generated}/wlr-foreign-toplevel.c
        COMMAND ${WAYLAND_SCANNER} client-header ${protocol}
                ${generated}/wlr-foreign-toplevel-client.h
        COMMAND ${WAYLAND_SCANNER} private-code ${protocol} ${generated}/wlr-foreign-toplevel.c
        DEPENDS ${protocol}
        VERBATIM)
    # The generated interface tables are C.
    enable_language(C)
    target_sources(dorvel PRIVATE
        ${generated}/wlr-foreign-toplevel-client.h ${generated}/wlr-foreign-toplevel.c
        quiet/toplevel_source.cpp)
    target_include_directories(dorvel PRIVATE ${generated})
    target_compile_definitions(dorvel PUBLIC DORVEL_WAYLAND_CLIENT)
    target_link_libraries(dorvel PRIVATE PkgConfig::WAYLAND_CLIENT)
    message(STATUS "Wayland client library: found; fullscreen windows followed on wlroots")

    find_package(PlasmaWaylandProtocols CONFIG QUIET)
    set(plasma_protocol ${PLASMA_WAYLAND_PROTOCOLS_DIR}/plasma-window-management.xml)
    if(PlasmaWaylandProtocols_FOUND AND EXISTS ${plasma_protocol})
        add_custom_command(
            OUTPUT ${generated}/plasma-window-management-client.h
                   ${generated}/plasma-window-management.c
            COMMAND ${WAYLAND_SCANNER} client-header ${plasma_protocol}
                    ${generated}/plasma-window-management-client.h
            COMMAND ${WAYLAND_SCANNER} private-code ${plasma_protocol}
                    ${generated}/plasma-window-management.c
            DEPENDS ${plasma_protocol}
            VERBATIM)
        target_sources(dorvel PRIVATE ${generated}/plasma-window-management-client.h
            ${generated}/plasma-window-management.c)
        target_compile_definitions(dorvel PRIVATE DORVEL_PLASMA_WINDOWS)
        message(STATUS "KDE's Wayland protocols ${PlasmaWaylandProtocols_VERSION}: found; "
                       "fullscreen windows followed on KWin")
    else()
        message(STATUS "KDE's Wayland protocols (plasma-wayland-protocols): not found; "
                       "KWin's window list is left out")
    endif()
else()
    message(STATUS "Wayland client library or wayland-scanner: not found; "
                   "the layer shell and Wayland fullscreen windows are left out")
endif()

if(WAYLAND_CLIENT_FOUND AND Qt6_VERSION VERSION_GREATER_EQUAL 6.6)
    find_package(LayerShellQt CONFIG QUIET)
endif()
if(LayerShellQt_FOUND)
    target_compile_definitions(dorvel PUBLIC DORVEL_LAYER_SHELL)
    target_link_libraries(dorvel PRIVATE LayerShellQt::Interface)
    message(STATUS "LayerShellQt ${LayerShellQt_VERSION}: found; the main window can be a layer surface")
else()
    message(STATUS "LayerShellQt (with Qt 6.6 or newer): not found; no layer shell")
endif()
