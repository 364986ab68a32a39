# Writes the SHA-256 of FILE, in hex and followed by a newline, to FILE.sha256: the program takes an
# installed file Qt would load unchecked only when it still has this digest.
#   cmake -DFILE=<path> -P filedigest.cmake
if(NOT DEFINED FILE OR NOT EXISTS "${FILE}")
  message(FATAL_ERROR "filedigest: no file to digest: '${FILE}'")
endif()
file(SHA256 "${FILE}" digest)
file(WRITE "${FILE}.sha256.new" "${digest}\n")
file(RENAME "${FILE}.sha256.new" "${FILE}.sha256")
