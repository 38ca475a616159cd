# The resources of snipwell.exe: its application manifest
# (cmake/snipwell.manifest: long names, no elevation, the Windows versions it
# knows), and its version resource, which Explorer shows under Properties >
# Details: product name, version, description and licence, all taken from
# project() and LICENSE, so that they never disagree with the package.

file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE snipwell_copyright
     REGEX "^Copyright " LIMIT_COUNT 1)
# VERSIONINFO takes four numbers; those that project() does not give are 0.
foreach(part MAJOR MINOR PATCH TWEAK)
  set(snipwell_version_${part} "${PROJECT_VERSION_${part}}")
  if(snipwell_version_${part} STREQUAL "")
    set(snipwell_version_${part} 0)
  endif()
endforeach()
set(snipwell_version_numbers
    "${snipwell_version_MAJOR},${snipwell_version_MINOR},${snipwell_version_PATCH},${snipwell_version_TWEAK}")

set(snipwell_manifest ${CMAKE_CURRENT_SOURCE_DIR}/cmake/snipwell.manifest)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/snipwell.rc.in
               ${CMAKE_CURRENT_BINARY_DIR}/snipwell.rc @ONLY)
target_sources(snipwell PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/snipwell.rc)
# windres reads the manifest while it compiles the resource file, so a change
# of the manifest compiles it again.
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/snipwell.rc PROPERTIES
                            OBJECT_DEPENDS ${snipwell_manifest})
