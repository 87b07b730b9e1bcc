# The program keeps its settings file beside itself, so it is installed as one folder
# (program and data) that its user can write, with a link to it in bin/.
include(GNUInstallDirs)
set(DORVEL_APP_DIR ${CMAKE_INSTALL_LIBDIR}/jolking-dorvel)
install(TARGETS JolkingDorvelv6 RUNTIME DESTINATION ${DORVEL_APP_DIR})
install(FILES ${DORVEL_RESOURCE_DIR}/phrases_v6.txt DESTINATION ${DORVEL_APP_DIR})
install(FILES ${DORVEL_IMAGES} DESTINATION ${DORVEL_APP_DIR}/Dorvels)
install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"../${DORVEL_APP_DIR}/JolkingDorvelv6\"
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/JolkingDorvelv6\" SYMBOLIC)
")
