# Copies one asset into the asset bundle; the bundle folder exists even while
# the asset does not.
get_filename_component(folder "${DESTINATION}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
if(EXISTS "${SOURCE}")
  file(COPY_FILE "${SOURCE}" "${DESTINATION}" ONLY_IF_DIFFERENT)
else()
  message(STATUS "${SOURCE} does not exist yet; the asset bundle goes without it")
endif()
