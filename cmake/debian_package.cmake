# The Debian package (scripts/package.sh): everything but the package's own documents comes
# from the install rules (cmake/install.cmake) with the prefix /usr. The maintainer, the home
# page and the description are taken from the AppStream metainfo, so they are written once.

set(dorvel_metainfo_file ${DORVEL_PACKAGING_DIR}/${DORVEL_APP_ID}.metainfo.xml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dorvel_metainfo_file})
file(READ ${dorvel_metainfo_file} dorvel_metainfo)

# dorvel_metainfo_value(<out> <regular expression with one group>): the group's text, with its
# white space collapsed; a missing value stops the configuration.
function(dorvel_metainfo_value out expression)
    if(NOT dorvel_metainfo MATCHES "${expression}")
        message(FATAL_ERROR "${dorvel_metainfo_file}: nothing matches ${expression}")
    endif()
    string(REGEX REPLACE "[ \t\r\n]+" " " value "${CMAKE_MATCH_1}")
    string(STRIP "${value}" value)
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# dorvel_wrap(<out> <text> <first prefix> <next prefix>): the text as lines of at most 79
# characters, the first line starting with one prefix and the others with the other.
function(dorvel_wrap out text first next)
    string(REPLACE " " ";" words "${text}")
    set(lines "")
    set(line "${first}")
    set(line_prefix "${first}")
    foreach(word IN LISTS words)
        string(LENGTH "${line} ${word}" length)
        if(line STREQUAL line_prefix)
            string(APPEND line "${word}")
        elseif(length GREATER 79)
            string(APPEND lines "${line}\n")
            set(line "${next}${word}")
            set(line_prefix "${next}")
        else()
            string(APPEND line " ${word}")
        endif()
    endforeach()
    set(${out} "${lines}${line}" PARENT_SCOPE)
endfunction()

dorvel_metainfo_value(dorvel_summary "<summary>([^<]*)</summary>")
dorvel_metainfo_value(dorvel_developer "<developer_name>([^<]*)</developer_name>")
dorvel_metainfo_value(dorvel_contact "<update_contact>([^<]*)</update_contact>")
dorvel_metainfo_value(dorvel_homepage "<url type=\"homepage\">([^<]*)</url>")
dorvel_metainfo_value(dorvel_description_xml "<description>(.*)</description>")

# The description's paragraphs and list items, in order: a paragraph wrapped on its own, the
# items of a list one under the other as "- item".
set(dorvel_description "")
string(REGEX MATCHALL "<(p|li)>[^<]*</(p|li)>" dorvel_blocks "${dorvel_description_xml}")
set(dorvel_previous "")
foreach(block IN LISTS dorvel_blocks)
    string(REGEX REPLACE "^<(p|li)>([^<]*)</(p|li)>$" "\\1" kind "${block}")
    string(REGEX REPLACE "^<(p|li)>([^<]*)</(p|li)>$" "\\2" text "${block}")
    string(STRIP "${text}" text)
    if(kind STREQUAL "li")
        dorvel_wrap(wrapped "${text}" " - " "   ")
    else()
        dorvel_wrap(wrapped "${text}" "" "")
    endif()
    if(dorvel_description AND NOT (kind STREQUAL "li" AND dorvel_previous STREQUAL "li"))
        string(APPEND dorvel_description "\n") # an empty line between paragraphs
    endif()
    string(APPEND dorvel_description "${wrapped}\n")
    set(dorvel_previous ${kind})
endforeach()

set(DORVEL_MAINTAINER "${dorvel_developer} <${dorvel_contact}>")
set(CPACK_DEBIAN_PACKAGE_NAME jolking-dorvel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DORVEL_MAINTAINER}")
# CPack puts the summary on the first line.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${dorvel_summary}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${dorvel_description}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${dorvel_homepage}")
# Not "games": Debian keeps that section for programs in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links come from dpkg-shlibdeps, under the names of the release it
# is built on (Debian 13's "t64" ones there). The rest it needs at run time: the voice, the
# font the bubble is drawn in, a sans-serif font for the menus and windows (without one,
# fontconfig falls back to a monospace font), and Qt's window-system plugins, which libqt6gui6
# only recommends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "espeak-ng, fonts-liberation2, fonts-dejavu-core, qt6-qpa-plugins")
# Which components go into which package is chosen per generator when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_per_generator.cmake)

# The manual page, compressed as Debian wants it; installed with the program everywhere.
# A changed SOURCE_DATE_EPOCH (scripts/package.sh sets it from the last commit) dates both.
string(TIMESTAMP DORVEL_MAN_DATE "%B %Y" UTC)
string(TIMESTAMP DORVEL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(DORVEL_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/JolkingDorvelv6.1)
configure_file(${DORVEL_PACKAGING_DIR}/JolkingDorvelv6.1.in ${DORVEL_MAN_PAGE} @ONLY)
configure_file(${DORVEL_PACKAGING_DIR}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
foreach(document IN ITEMS JolkingDorvelv6.1 changelog)
    # -n leaves out the name and time, so that the same text gives the same bytes.
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${document}.gz
        COMMAND gzip -9 -n -f -k ${document}
        DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${document}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        VERBATIM)
endforeach()
add_custom_target(dorvel_documents ALL
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/JolkingDorvelv6.1.gz
            ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
