# Installing and packaging: `cmake --install build --prefix PREFIX` puts the
# programs in bin, DODECA.COM and the floppy DODECA.IMG in share/dodeca, the manual pages in their man
# sections, the README, the licence and the package's copyright and
# changelog in share/doc/dodeca, and the menu entry (packaging/: the desktop
# entry, the AppStream metadata and the icon) in share/applications,
# share/metainfo and share/icons/hicolor; `cpack -G DEB` in the build folder
# makes a Debian package of the same files. Nothing is looked up in the
# build folder at run time.
include(GNUInstallDirs)

install(TARGETS dodeca dodeca-capture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${DODECA_DOS_DIR}/DODECA.COM ${DODECA_DOS_DIR}/DODECA.IMG DESTINATION ${CMAKE_INSTALL_DATADIR}/dodeca)

# The manual pages and the changelog are compressed as Debian keeps them:
# gzip -9 without a name or time stamp, so that a build gives the same bytes.
set(compressed_dir ${PROJECT_BINARY_DIR}/compressed)
set(compressed)
foreach(entry docs/man/dodeca.6:dodeca.6.gz docs/man/dodeca-capture.1:dodeca-capture.1.gz
              packaging/changelog:changelog.gz)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 source)
  list(GET entry 1 output)
  add_custom_command(OUTPUT ${compressed_dir}/${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${compressed_dir}
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/${source} > ${compressed_dir}/${output}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND compressed ${compressed_dir}/${output})
endforeach()
add_custom_target(dodeca_compressed_docs ALL DEPENDS ${compressed})
install(FILES ${compressed_dir}/dodeca.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${compressed_dir}/dodeca-capture.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The package installs a README of its own, since the project's README links
# to docs/ and to pictures, none of which is installed.
install(FILES packaging/README.md LICENSE packaging/copyright ${compressed_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_subdirectory(packaging)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dodeca)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The dodeca developers")
set(CPACK_PACKAGE_CONTACT "The dodeca developers <dodeca@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time demo of 3D transformations")
# CPack puts the one space of a continuation line in front of each line of
# the long description itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "A flat-shaded dodecahedron spins over a banded red background, drawn with
16.16 fixed-point arithmetic into an emulated VGA's unchained 320x200
256-colour mode with two pages, flipped on the vertical retrace, in a
window or in the terminal. dodeca-capture records it headless as raw
pictures, PNG or an animated GIF, and the package carries DODECA.COM, the
same program for DOS with a VGA or DOSBox, and DODECA.IMG, a floppy that
boots a PC or QEMU straight into it without DOS.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The dodeca developers <dodeca@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# DOSBox runs the DOS program on a machine without DOS; QEMU boots the
# floppy.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "dosbox, qemu-system-x86")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
