# The data builder's stages with their declared inputs and outputs.
# tavo_data_stage(STAGE INPUTS files... OUTPUTS files... [OUTDIR dir])
# runs `databuild run STAGE` whenever an input or the builder changes; outputs
# are paths below OUTDIR (default: the install tree).

file(GLOB_RECURSE fixture_files CONFIGURE_DEPENDS ${TAVO_CONTENT_DIR}/fixture/*)
tavo_data_stage(archives
  INPUTS ${fixture_files}
  OUTPUTS data/test/fixture.big)

tavo_data_stage(placeholders
  INPUTS ${TAVO_PLACEHOLDERS}
  OUTPUTS ${TAVO_PLACEHOLDER_OUTPUTS})

tavo_data_stage(fuzzseeds
  INPUTS ${fixture_files}
  OUTDIR ${CMAKE_BINARY_DIR}/fuzzseeds/bigdir
  OUTPUTS kind1.big kind2.big)

include(${CMAKE_SOURCE_DIR}/tools/laycomp/layouts.cmake)
