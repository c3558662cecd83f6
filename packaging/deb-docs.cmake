# Run by CPack after it has installed the files to pack: the Debian package's copyright file,
# its compressed changelog in /usr/share/doc/albry and its lintian overrides.
set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${usr}/share/doc/albry")
file(MAKE_DIRECTORY "${usr}/share/lintian/overrides")
file(COPY_FILE "${CPACK_ALBRY_PACKAGING_DIR}/lintian-overrides" "${usr}/share/lintian/overrides/albry")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_ALBRY_PACKAGING_DIR}/copyright" "${doc}/copyright")
execute_process(COMMAND gzip -9n -c "${CPACK_ALBRY_PACKAGING_DIR}/changelog"
                OUTPUT_FILE "${doc}/changelog.Debian.gz" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip of the changelog failed")
endif()
file(CHMOD "${doc}/copyright" "${doc}/changelog.Debian.gz" "${usr}/share/lintian/overrides/albry" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
