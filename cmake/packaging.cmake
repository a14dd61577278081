# Installation and packages (cmake --build build --target package: a .deb and
# a portable .tar.gz).
#
# The programs read and write files beside themselves (tarvelle.ini, key.txt,
# 1.jpg), so they live in a private folder, lib/tarvelle/, and bin/ holds
# symbolic links to them. A program finds its folder through /proc/self/exe,
# which names the linked file, not the link.

include(GNUInstallDirs)
set(TARVELLE_PROGRAM_DIR lib/tarvelle)

set(tarvelle_programs tarvelle-extract)
if(TARGET tarvelle)
  list(PREPEND tarvelle_programs tarvelle)
endif()
foreach(program IN LISTS tarvelle_programs)
  install(TARGETS ${program} RUNTIME DESTINATION ${TARVELLE_PROGRAM_DIR})
  set(link ${PROJECT_BINARY_DIR}/install-links/${program})
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/install-links)
  file(CREATE_LINK ../${TARVELLE_PROGRAM_DIR}/${program} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION bin)
endforeach()

if(TARGET tarvelle)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/tarvelle.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tarvelle.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tarvelle.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvelle RENAME copyright)

set(CPACK_PACKAGE_NAME tarvelle)
set(CPACK_PACKAGE_VENDOR "The Tarvelle authors")
set(CPACK_PACKAGE_CONTACT "The Tarvelle authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Copies a WeChat article's title, cover and video link for the official-account editor")
set(CPACK_PACKAGE_DESCRIPTION
  "A narrow, always-on-top window with a browser on the content portal. For the page it shows, \
it fetches the WeChat article behind it and offers its title, cover picture and video link \
for the official-account editor. tarvelle-extract does the same on the command line.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
# Depends: from the shared libraries the programs link (dpkg-shlibdeps), and
# the certificate store that https reads are verified against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
# The windows' texts are Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")

include(CPack)
