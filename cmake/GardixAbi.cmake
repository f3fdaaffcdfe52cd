# The package's recorded binary interface (abi/<package>.abi, libabigail's abidw):
# `cmake --build build --target abi-baseline` (scripts/abi-baseline) records it, the
# test Abi.KeepsTheRecordedBinaryInterface compares the built library with it.
set(GARDIX_ABI_BASELINE ${PROJECT_SOURCE_DIR}/abi/${GARDIX_PACKAGE}.abi)
set(GARDIX_ABI_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/abi/suppressions.abignore)
add_custom_target(abi-baseline
  COMMAND ${PROJECT_SOURCE_DIR}/tests/abi/check-abi --record $<TARGET_FILE:${GARDIX_PACKAGE}>
          ${GARDIX_ABI_BASELINE} ${GARDIX_ABI_SUPPRESSIONS}
  DEPENDS ${GARDIX_PACKAGE} COMMENT "ABI baseline ${GARDIX_ABI_BASELINE}" VERBATIM)
