# What `cmake --install` puts where (GNUInstallDirs), relative to the prefix:
#   bin/                          halvoreen, halvoreen-get, halvoreen-nm-host (when built)
#   share/applications/           halvoreen.desktop (menu entry, qvd:// link handler)
#   share/metainfo/               the AppStream metadata
#   share/icons/hicolor/          the icon: scalable SVG and 16 to 256 pixel PNGs
#   share/halvoreen/              the sample language file (read when the data folder has none)
#                                 and the browser extension
#   share/doc/halvoreen/          the manual, the copyright and change log
#   share/man/man1/               halvoreen.1.gz, halvoreen-get.1.gz
#   share/bash-completion/completions/, share/zsh/vendor-completions/
#                                 halvoreen-get's completion for bash and zsh
# The installed programs find all of it relative to their own folder (<prefix>/bin), so any
# prefix works, and they keep their data under ~/.local/share/halvoreen.

set(HALVOREEN_APPSTREAM_ID example.halvoreen.Halvoreen)
set(HALVOREEN_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/halvoreen)

install(TARGETS halvoreen halvoreen-get RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The native-messaging host the browser extension talks to lies beside the desktop program,
# which names it in the browsers' manifests. Decided once every target of the project is known.
function(halvoreen_install_browser_host)
  if(TARGET halvoreen-nm-host)
    install(TARGETS halvoreen-nm-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(TARGET test_data)
      target_compile_definitions(test_data PRIVATE HALVOREEN_HAS_NM_HOST)
      add_dependencies(test_data halvoreen-nm-host)
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL halvoreen_install_browser_host)

install(FILES data/desktop/halvoreen.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/desktop/halvoreen.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  RENAME ${HALVOREEN_APPSTREAM_ID}.metainfo.xml)

install(FILES data/icons/halvoreen.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

install(FILES app/lang/Halvoreen.lan DESTINATION ${CMAKE_INSTALL_DATADIR}/halvoreen)
# The browser extension, to be loaded from here (README, "Browser integration").
install(DIRECTORY integration/extension/ DESTINATION ${CMAKE_INSTALL_DATADIR}/halvoreen/extension)

# "Help Topics" looks for <bin>/../share/doc/halvoreen/manual first.
install(DIRECTORY docs/manual/ DESTINATION ${HALVOREEN_DOCDIR}/manual PATTERN "*.sh" EXCLUDE)
install(FILES data/debian/copyright DESTINATION ${HALVOREEN_DOCDIR})

# Manual pages and the change log are installed compressed, as Debian keeps them
# (gzip -n: no name or time stamp, so that the package builds the same each time).
set(halvoreen_gzipped)
foreach(source data/man/halvoreen.1 data/man/halvoreen-get.1 data/debian/changelog)
  get_filename_component(name ${source} NAME)
  set(out ${CMAKE_BINARY_DIR}/gz/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gz
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/${source} > ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    COMMENT "Compressing ${name}")
  list(APPEND halvoreen_gzipped ${out})
endforeach()
add_custom_target(halvoreen-gzipped-docs ALL DEPENDS ${halvoreen_gzipped})
install(FILES ${CMAKE_BINARY_DIR}/gz/halvoreen.1.gz ${CMAKE_BINARY_DIR}/gz/halvoreen-get.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/gz/changelog.gz DESTINATION ${HALVOREEN_DOCDIR})

# Command-line completion where bash-completion and zsh look for it.
install(FILES data/completion/halvoreen-get.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME halvoreen-get)
install(FILES data/completion/_halvoreen-get DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
