# Runs at install time (see cmake/install.cmake): writes a desktop entry from its template with
# the full path of the program's link in bin/, which only the install knows, and installs it.
#
# Set before including:
#   dorvel_template     the entry's template
#   dorvel_output       where the written entry is kept in the build folder
#   dorvel_bindir       bin/, relative to the prefix
#   dorvel_destination  the folder, relative to the prefix; or "autostart" for the folder of
#                       entries started at login, by this rule:
#                       - a prefix inside the home folder ($HOME), such as ~/.local: the user's
#                         own, $XDG_CONFIG_HOME/autostart, by default ~/.config/autostart;
#                       - the prefix /usr: /etc/xdg/autostart, for every user;
#                       - any other prefix: <prefix>/etc/xdg/autostart, which a desktop reads
#                         only when <prefix>/etc/xdg is in $XDG_CONFIG_DIRS.
# file(INSTALL) puts a DESTDIR from the environment before the folder, as CMake's own rules do.

get_filename_component(dorvel_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(DORVEL_EXEC "${dorvel_prefix}/${dorvel_bindir}/JolkingDorvelv6")
# A path with other characters than these goes in double quotes, inside which \ " ` and $
# take a backslash; the value's own escaping then doubles every backslash.
if(NOT DORVEL_EXEC MATCHES "^[A-Za-z0-9/._+-]+$")
    foreach(reserved IN ITEMS "\\" "\"" "`" "$")
        string(REPLACE "${reserved}" "\\${reserved}" DORVEL_EXEC "${DORVEL_EXEC}")
    endforeach()
    set(DORVEL_EXEC "\"${DORVEL_EXEC}\"")
endif()
string(REPLACE "\\" "\\\\" DORVEL_EXEC "${DORVEL_EXEC}")
string(REPLACE "%" "%%" DORVEL_EXEC "${DORVEL_EXEC}")
set(DORVEL_WM_CLASS JolkingDorvelv6)
configure_file("${dorvel_template}" "${dorvel_output}" @ONLY)

if(dorvel_destination STREQUAL "autostart")
    set(dorvel_in_home FALSE)
    if(IS_ABSOLUTE "$ENV{HOME}")
        cmake_path(SET dorvel_home NORMALIZE "$ENV{HOME}")
        cmake_path(IS_PREFIX dorvel_home "${dorvel_prefix}" NORMALIZE dorvel_in_home)
    endif()
    if(dorvel_in_home)
        if(IS_ABSOLUTE "$ENV{XDG_CONFIG_HOME}")
            set(dorvel_folder "$ENV{XDG_CONFIG_HOME}/autostart")
        else()
            set(dorvel_folder "$ENV{HOME}/.config/autostart")
        endif()
    elseif(dorvel_prefix STREQUAL "/usr")
        set(dorvel_folder /etc/xdg/autostart)
    else()
        set(dorvel_folder "${dorvel_prefix}/etc/xdg/autostart")
    endif()
else()
    set(dorvel_folder "${dorvel_prefix}/${dorvel_destination}")
endif()
file(INSTALL DESTINATION "${dorvel_folder}" TYPE FILE FILES "${dorvel_output}")
