# The installed layout and the Debian package (scripts/paquet-deb runs CPack on the Release
# build). Everything of the product installs in the component "vireline": whisper.cpp's own
# install rules (headers, static libraries) stay out of the package.
#   /usr/bin/vireline                    the executable (stripped by CPack)
#   /usr/share/vireline/{ui,data}        its resources (ostravel/fondation/ressources)
#   /usr/share/applications, icons, man  the desktop entry, its icon, the manual page
include(GNUInstallDirs)
# Installing (and so packaging) builds nothing: the package takes the executable and data the
# build made, without compiling the tests and tools first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(VIRELINE_COMPOSANT vireline)

install(TARGETS vireline RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${VIRELINE_COMPOSANT})
install(DIRECTORY ui/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vireline/ui COMPONENT ${VIRELINE_COMPOSANT})
install(DIRECTORY data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vireline/data COMPONENT ${VIRELINE_COMPOSANT})
install(FILES paquet/vireline.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT ${VIRELINE_COMPOSANT})
install(FILES paquet/vireline.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  COMPONENT ${VIRELINE_COMPOSANT})

# The manual page, written from `vireline --help` so that it never drifts from it.
set(VIRELINE_PAGE_MAN "${CMAKE_BINARY_DIR}/paquet/vireline.1.gz")
add_custom_command(OUTPUT ${VIRELINE_PAGE_MAN}
  COMMAND "${CMAKE_SOURCE_DIR}/scripts/page-man" "$<TARGET_FILE:vireline>" "${PROJECT_VERSION}" "${VIRELINE_PAGE_MAN}"
  DEPENDS vireline "${CMAKE_SOURCE_DIR}/scripts/page-man"
  COMMENT "Page de manuel (vireline --help)")
add_custom_target(page_man ALL DEPENDS ${VIRELINE_PAGE_MAN})
install(FILES ${VIRELINE_PAGE_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${VIRELINE_COMPOSANT})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vireline)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vireline <vireline@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dérush des rushs d'un tournage, préparation du montage")
set(CPACK_PACKAGE_DESCRIPTION
    "Vireline trie les rushs d'un tournage (mariage, soirée, concert, conférence, voyage, entreprise…) : \
il note chaque clip, écrit un rapport à côté des clips et range les fichiers, avec une annulation. \
Il répare les enregistrements interrompus et prépare le montage dans DaVinci Resolve.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${VIRELINE_COMPOSANT};/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries it links, from dpkg-shlibdeps; the programs it runs, by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg")
# The Resolve bridge runs under Python 3; subtitles translate through Apertium.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, apertium, apertium-fr-es, apertium-eng-spa")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/paquet")
include(CPack)
