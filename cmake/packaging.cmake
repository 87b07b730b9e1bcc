# How the program is packed: its identity, the macOS application bundle, the CPack archive and
# the Debian package.
# Included right after the program's target is defined, and before the install rules, which
# need to know whether the program is a bundle.

set(DORVEL_APP_ID io.github.jolkingdorvel.JolkingDorvel)
cmake_path(SET DORVEL_PACKAGING_DIR NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../packaging)

if(APPLE)
    # The program lives in Contents/MacOS and finds its data in Contents/Resources.
    set(DORVEL_ICONSET ${DORVEL_RESOURCE_DIR}/icons/JolkingDorvel.iconset)
    file(GLOB DORVEL_ICONSET_IMAGES CONFIGURE_DEPENDS ${DORVEL_ICONSET}/*.png)
    set(DORVEL_ICNS ${CMAKE_CURRENT_BINARY_DIR}/JolkingDorvel.icns)
    find_program(DORVEL_ICONUTIL iconutil REQUIRED)
    add_custom_command(OUTPUT ${DORVEL_ICNS}
        COMMAND ${DORVEL_ICONUTIL} -c icns -o ${DORVEL_ICNS} ${DORVEL_ICONSET}
        DEPENDS ${DORVEL_ICONSET_IMAGES}
        COMMENT "Making the application icon JolkingDorvel.icns"
        VERBATIM)

    target_sources(JolkingDorvelv6 PRIVATE ${DORVEL_ICNS})
    set_source_files_properties(${DORVEL_ICNS} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
    # The data files, each in its folder under Resources.
    foreach(file IN LISTS DORVEL_DATA_FILES)
        cmake_path(GET file PARENT_PATH folder)
        set(location Resources)
        if(folder)
            string(APPEND location /${folder})
        endif()
        target_sources(JolkingDorvelv6 PRIVATE ${DORVEL_RESOURCE_DIR}/${file})
        set_source_files_properties(${DORVEL_RESOURCE_DIR}/${file}
            PROPERTIES MACOSX_PACKAGE_LOCATION ${location})
    endforeach()

    set_target_properties(JolkingDorvelv6 PROPERTIES
        MACOSX_BUNDLE TRUE
        MACOSX_BUNDLE_INFO_PLIST ${DORVEL_PACKAGING_DIR}/Info.plist.in
        MACOSX_BUNDLE_BUNDLE_NAME "Jolking Dorvel"
        MACOSX_BUNDLE_GUI_IDENTIFIER ${DORVEL_APP_ID}
        MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
        MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
        MACOSX_BUNDLE_ICON_FILE JolkingDorvel.icns
        MACOSX_BUNDLE_COPYRIGHT "Copyright the Jolking Dorvel team")
endif()

# `cpack` in the build folder packs the "portable" component (cmake/install.cmake): the
# program's folder on Linux, the bundle on macOS. It runs wherever it is unpacked.
set(CPACK_PACKAGE_NAME JolkingDorvel)
set(CPACK_PACKAGE_VENDOR "The Jolking Dorvel team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A cartoon companion who says random phrases aloud")
set(CPACK_PACKAGE_FILE_NAME
    jolking-dorvel-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_GENERATOR TGZ)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL portable)
set(CPACK_ARCHIVE_PORTABLE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build[^/]*/" "/cmake-build-[^/]*/")
if(NOT APPLE)
    include(${CMAKE_CURRENT_LIST_DIR}/debian_package.cmake)
endif()
# Written into CPackConfig.cmake as they stand: without this the backslash above would reach it
# unescaped, an invalid escape sequence when cpack reads the file.
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
