# Build settings shared by every deliverable. Tables written with one scrambler
# pair cannot be read with another, so the pair is fixed per build, not per target.
set(GARDIX_SCRAMBLE_INITIAL_KEY "0x5A3C" CACHE STRING "Initial 16-bit key of the password scrambler")
set(GARDIX_SCRAMBLE_ADDEND "0x1F47" CACHE STRING "16-bit addend of the password scrambler")
configure_file(${CMAKE_CURRENT_LIST_DIR}/gardix_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/gardix_settings.h @ONLY)
