# Install script: writes SHA256SUMS beside the installed TIGER160_FILES, in the
# format of sha256sum.
set(dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(lines "")
foreach(name IN LISTS TIGER160_FILES)
  file(SHA256 "${dir}/${name}" hash)
  string(APPEND lines "${hash}  ${name}\n")
endforeach()
file(WRITE "${dir}/SHA256SUMS" "${lines}")
