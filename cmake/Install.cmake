# Installation and packages.
#
# The tools go to bin. On Linux the simulated device library goes to a
# private directory (lib/hpna-tools/simulator), so that an unversioned
# liblinkapi.so never lands in the system library directory; the tools find
# lib/hpna-tools/liblinkapi.so (a link to the simulator, or a real device
# library) through their RUNPATH, which LD_LIBRARY_PATH still overrides. On Windows the DLL goes beside the
# executables. Manual pages and bash completion are installed on Linux, the
# documentation everywhere. Tests and benchmarks are never installed.
#
# CPack makes a Debian package (DEB) on Linux and a ZIP archive on Windows.

include(GNUInstallDirs)
# The documentation directory is named after the package, not the project,
# unless one was given. (GoogleTest's sources may have included
# GNUInstallDirs before this file, so the default is mended here.)
if(CMAKE_INSTALL_DOCDIR STREQUAL "${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME}")
  set(CMAKE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/hpna-tools")
endif()

set(HPNA_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/hpna-tools")

# A googletest built from source brings its own install rules; they must be
# switched off before it is added, or its headers and libraries would be
# installed and packaged with the tools.
if(TARGET gtest)
  get_target_property(hpna_gtest_imported gtest IMPORTED)
  if(NOT hpna_gtest_imported AND (NOT DEFINED INSTALL_GTEST OR INSTALL_GTEST))
    message(FATAL_ERROR
      "googletest is built from source with its install rules on: set INSTALL_GTEST OFF "
      "before add_subdirectory of googletest")
  endif()
endif()

# The programs: every executable of the project's own directories but the
# tests and benchmarks, so that a new tool is installed without a change
# here. Their names are written to programs.txt in the build tree for the
# scripts that check the Windows archives.
set(hpna_programs)
get_property(hpna_top_dirs DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
foreach(hpna_dir IN LISTS hpna_top_dirs)
  if(hpna_dir MATCHES "^${PROJECT_SOURCE_DIR}/(tests|bench)(/|$)")
    continue()
  endif()
  get_property(hpna_dir_targets DIRECTORY ${hpna_dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(hpna_target IN LISTS hpna_dir_targets)
    get_target_property(hpna_target_type ${hpna_target} TYPE)
    if(hpna_target_type STREQUAL "EXECUTABLE")
      list(APPEND hpna_programs ${hpna_target})
    endif()
  endforeach()
endforeach()
list(JOIN hpna_programs "\n" hpna_program_lines)
file(WRITE ${PROJECT_BINARY_DIR}/programs.txt "${hpna_program_lines}\n")

if(WIN32)
  install(TARGETS ${hpna_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # linkapi.dll beside the executables, where Windows looks for it first;
  # its import library is only for building and stays out of the archive.
  install(TARGETS linkapi
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development EXCLUDE_FROM_ALL)
else()
  # $ORIGIN/<the way from bin to the private directory>: the installed tree
  # can be moved as a whole.
  file(RELATIVE_PATH hpna_bin_to_private
    "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}/hpna-tools")
  set_target_properties(hushmeter snoopctl PROPERTIES
    INSTALL_RPATH "$ORIGIN/${hpna_bin_to_private}")
  # RUNPATH, not RPATH: LD_LIBRARY_PATH must still win over the simulator.
  target_link_options(hushmeter PRIVATE "LINKER:--enable-new-dtags")
  target_link_options(snoopctl PRIVATE "LINKER:--enable-new-dtags")

  install(TARGETS hushmeter snoopctl hushreport RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The simulator lives in simulator/; liblinkapi.so beside it is the
  # library the tools load. The Debian package leaves that name to
  # update-alternatives (packaging/debian/postinst); an installed tree gets a
  # link to the simulator, unless a real library (a file) is there already,
  # which a later install keeps.
  install(TARGETS linkapi LIBRARY DESTINATION ${HPNA_PRIVATE_LIBDIR}/simulator)
  install(CODE "
    set(hpna_link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${HPNA_PRIVATE_LIBDIR}/liblinkapi.so\")
    if(IS_SYMLINK \"\${hpna_link}\" OR NOT EXISTS \"\${hpna_link}\")
      message(STATUS \"Installing: \${hpna_link} -> simulator/liblinkapi.so\")
      file(CREATE_LINK simulator/liblinkapi.so \"\${hpna_link}\" SYMBOLIC)
    else()
      message(STATUS \"Keeping the device library \${hpna_link}\")
    endif()" COMPONENT library_link)

  # Manual pages, compressed as Debian installs them.
  find_program(HPNA_GZIP gzip REQUIRED)
  set(hpna_man_pages hushmeter.1 snoopctl.1 hushreport.1 linkapi-sim.7)
  set(hpna_compressed_pages)
  foreach(hpna_page IN LISTS hpna_man_pages)
    set(hpna_source "${PROJECT_SOURCE_DIR}/docs/man/${hpna_page}")
    set(hpna_copy "${PROJECT_BINARY_DIR}/man/${hpna_page}")
    add_custom_command(OUTPUT "${hpna_copy}.gz"
      COMMAND ${CMAKE_COMMAND} -E copy "${hpna_source}" "${hpna_copy}"
      COMMAND ${HPNA_GZIP} -9 -n -f "${hpna_copy}"
      DEPENDS "${hpna_source}"
      COMMENT "Compressing the manual page ${hpna_page}"
      VERBATIM)
    list(APPEND hpna_compressed_pages "${hpna_copy}.gz")
    string(REGEX MATCH "[0-9]$" hpna_section "${hpna_page}")
    install(FILES "${hpna_copy}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${hpna_section}")
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${hpna_compressed_pages})

  install(FILES completion/hushmeter completion/snoopctl completion/hushreport
    DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")

  # The package's changelog, compressed as Debian installs it (a native
  # package: changelog.gz).
  set(hpna_changelog "${PROJECT_BINARY_DIR}/packaging/changelog")
  add_custom_command(OUTPUT "${hpna_changelog}.gz"
    COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/packaging/debian/changelog"
            "${hpna_changelog}"
    COMMAND ${HPNA_GZIP} -9 -n -f "${hpna_changelog}"
    DEPENDS "${PROJECT_SOURCE_DIR}/packaging/debian/changelog"
    COMMENT "Compressing the changelog"
    VERBATIM)
  add_custom_target(changelog ALL DEPENDS "${hpna_changelog}.gz")
  install(FILES "${hpna_changelog}.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The documentation keeps the layout of the sources, so that the pictures
# and the manual that README.md names are where it says.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/design-choices.md docs/development.md docs/install.md docs/performance.md
  docs/reliability.md docs/reports.md docs/simulator.md docs/usage.md docs/windows.md
  docs/network-spectrum.gif docs/network-samples.gif
  docs/hushreport-station.png docs/hushreport-station-10.png
  DESTINATION "${CMAKE_INSTALL_DOCDIR}/docs")

# ---------------------------------------------------------------------------
# Packages

set(CPACK_PACKAGE_NAME "hpna-tools")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "HPNA tools maintainers")
set(CPACK_PACKAGE_CONTACT "HPNA tools maintainers <maintainers@users.noreply.c-seed-43ac4fc7.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "noise-floor and IGMP snooping tools for HPNA (HomePNA) networks")
# one paragraph, wrapped as a Debian control file wants it
set(CPACK_PACKAGE_DESCRIPTION
"hushmeter measures the noise floor at the receiver of one station, or of
every station, of an HPNA (HomePNA) coax or phone-line network: it
captures raw A/D samples, estimates the noise power spectral density in
dBm/Hz, writes a samples file and a spectrum file per station, and draws
them with gnuplot, on the screen or into GIF pictures. hushreport reads
the saved files and gives each station a verdict against its noise mask,
lists the narrowband interferers and compares two visits. snoopctl reads a
device's IGMP snooping table and adds or deletes entries. Both reach the
hardware through a device library loaded at run time; the package ships
a simulated HPNA network as that library, in a private directory, so
that the tools can be tried without hardware, and a real device library
takes its place without rebuilding the tools.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR "ZIP")
  # hpna-tools-<version>-win32.zip or -win64.zip: which device libraries the
  # programs can load (CPack's own guess calls every MinGW build win32).
  # A stdcall build says so: -win32-stdcall.zip.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME "win64")
  else()
    set(CPACK_SYSTEM_NAME "win32")
    if(LINKAPI_CALLING_CONVENTION STREQUAL "stdcall")
      string(APPEND CPACK_SYSTEM_NAME "-stdcall")
    endif()
  endif()
else()
  set(CPACK_GENERATOR "DEB")
  set(CPACK_DEBIAN_PACKAGE_NAME "hpna-tools")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_SECTION "net")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
  set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
  # libc, libstdc++ and libgcc as the binaries need them (dpkg-shlibdeps)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # the graphs need gnuplot; the measurement files do not
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnuplot")
  # the completion loads by itself where bash-completion is installed
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
  # One package of every component but the link to the simulator, which
  # update-alternatives makes on the installed system.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL Unspecified)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${PROJECT_SOURCE_DIR}/packaging/debian/preinst;${PROJECT_SOURCE_DIR}/packaging/debian/postinst;${PROJECT_SOURCE_DIR}/packaging/debian/prerm")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
