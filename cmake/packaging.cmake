# Installation and packages (cmake --build build --target package: a .deb and
# a portable .tar.gz).
#
# The programs read and write files beside themselves (tarvelle.ini, key.txt,
# 1.jpg), so they live in a private folder, lib/tarvelle/, and bin/ holds
# symbolic links to them. A program finds its folder through /proc/self/exe,
# which names the linked file, not the link.

include(GNUInstallDirs)
set(TARVELLE_PROGRAM_DIR lib/tarvelle)
set(TARVELLE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tarvelle)
set(TARVELLE_MAN_DIR ${CMAKE_INSTALL_DATADIR}/man)
# The AppStream id; the desktop entry keeps the program's name.
set(TARVELLE_APPSTREAM_ID example.morisk.tarvelle)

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

# The release: version and date from the newest entry of resources/changelog
# (Debian's format), which must be the entry of the version in project().
file(STRINGS ${PROJECT_SOURCE_DIR}/resources/changelog changelog_lines)
list(GET changelog_lines 0 changelog_head)
if(NOT changelog_head MATCHES "^tarvelle \\(([^)]+)\\)")
  message(FATAL_ERROR "resources/changelog does not begin with a tarvelle entry")
endif()
set(TARVELLE_RELEASE_VERSION ${CMAKE_MATCH_1})
if(NOT TARVELLE_RELEASE_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "resources/changelog's newest entry is ${TARVELLE_RELEASE_VERSION}, "
    "the project is ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    set(day ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_3})
    list(FIND months ${CMAKE_MATCH_2} month)
    math(EXPR month "${month} + 1")
    string(REGEX REPLACE "^(.)$" "0\\1" day ${day})
    string(REGEX REPLACE "^(.)$" "0\\1" month ${month})
    set(TARVELLE_RELEASE_DATE "${year}-${month}-${day}")
    break()
  endif()
endforeach()
if(NOT TARVELLE_RELEASE_DATE)
  message(FATAL_ERROR "resources/changelog's newest entry has no trailer line with its date")
endif()

# Documentation, changelog and manual pages go in compressed, as Debian wants
# them; gzip -n keeps the packages reproducible.
find_program(TARVELLE_GZIP gzip REQUIRED)
set(tarvelle_generated_docs)
function(tarvelle_gzip source output)
  get_filename_component(dir ${output} DIRECTORY)
  string(REGEX REPLACE "\\.gz$" "" plain ${output})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND ${TARVELLE_GZIP} -9nf ${plain}
    DEPENDS ${source}
    VERBATIM)
  set(tarvelle_generated_docs ${tarvelle_generated_docs} ${output} PARENT_SCOPE)
endfunction()

set(doc_build ${PROJECT_BINARY_DIR}/doc)
tarvelle_gzip(${PROJECT_SOURCE_DIR}/resources/changelog ${doc_build}/changelog.gz)
install(FILES ${doc_build}/changelog.gz DESTINATION ${TARVELLE_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/copyright DESTINATION ${TARVELLE_DOC_DIR})

# tarvelle(1) is written by hand, in English and in Chinese: the program
# takes no options to describe.
if(TARGET tarvelle)
  tarvelle_gzip(${PROJECT_SOURCE_DIR}/resources/man/tarvelle.1 ${doc_build}/man1/tarvelle.1.gz)
  tarvelle_gzip(${PROJECT_SOURCE_DIR}/resources/man/tarvelle.zh_CN.1
    ${doc_build}/zh_CN/man1/tarvelle.1.gz)
  install(FILES ${doc_build}/man1/tarvelle.1.gz DESTINATION ${TARVELLE_MAN_DIR}/man1)
  install(FILES ${doc_build}/zh_CN/man1/tarvelle.1.gz DESTINATION ${TARVELLE_MAN_DIR}/zh_CN/man1)
endif()

# tarvelle-extract(1) is made by help2man from the program's --help, so that
# the page says what the program says.
find_program(TARVELLE_HELP2MAN help2man)
if(TARVELLE_HELP2MAN)
  set(h2m_dir ${PROJECT_BINARY_DIR}/help2man)
  file(MAKE_DIRECTORY ${h2m_dir})
  set(h2m_include ${PROJECT_SOURCE_DIR}/resources/man/tarvelle-extract.h2m)
  add_custom_command(OUTPUT ${h2m_dir}/tarvelle-extract.1
    COMMAND ${TARVELLE_HELP2MAN} --no-info --no-discard-stderr
      --version-string=${PROJECT_VERSION} --include=${h2m_include}
      --output=${h2m_dir}/tarvelle-extract.1 $<TARGET_FILE:tarvelle-extract>
    DEPENDS tarvelle-extract ${h2m_include}
    VERBATIM)
  tarvelle_gzip(${h2m_dir}/tarvelle-extract.1 ${doc_build}/man1/tarvelle-extract.1.gz)
  install(FILES ${doc_build}/man1/tarvelle-extract.1.gz DESTINATION ${TARVELLE_MAN_DIR}/man1)
else()
  message(WARNING "help2man not found: the packages will lack tarvelle-extract(1) "
    "(scripts/install-deps installs it)")
endif()

if(TARGET tarvelle)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/tarvelle.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tarvelle.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tarvelle.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  configure_file(${PROJECT_SOURCE_DIR}/resources/tarvelle.metainfo.xml.in
    ${doc_build}/${TARVELLE_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${doc_build}/${TARVELLE_APPSTREAM_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # The editors' guide, in Chinese, and its pictures.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${TARVELLE_DOC_DIR})
endif()
add_custom_target(tarvelle_docs ALL DEPENDS ${tarvelle_generated_docs})

set(CPACK_PACKAGE_NAME tarvelle)
set(CPACK_PACKAGE_VENDOR "The Tarvelle authors")
set(CPACK_PACKAGE_CONTACT "Tarvelle authors <tarvelle@morisk.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy WeChat articles into the official-account editor")
# Debian shows the description as it is: lines under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION [[
Tarvelle is a narrow, always-on-top window at the right edge of the screen
with a browser on the content portal. For the article it shows, one button
fetches the WeChat article behind it; a small copy window then puts its
title, cover picture, body and video link on the clipboard, ready to paste
into the official-account editor. The windows speak Chinese.

tarvelle-extract does the same extraction on the command line.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)

# tarvelle-<version>.tar.gz unpacks into one folder, tarvelle-<version>/,
# with bin/, lib/tarvelle/ and share/ inside.
set(CPACK_PACKAGE_FILE_NAME tarvelle-${PROJECT_VERSION})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
# Depends: from the shared libraries the programs link (dpkg-shlibdeps), the
# certificate store that https reads are verified against, and Qt's own texts
# in Chinese (without them the message boxes say "OK" instead of "确定").
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates, qt6-translations-l10n")
# The windows' texts are Chinese, and titles and bodies hold emoji.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, fonts-noto-color-emoji")

include(CPack)
