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

tavo_data_stage(texts
  INPUTS ${TAVO_CONTENT_DIR}/text/test.txt ${TAVO_CONTENT_DIR}/text/testdense.txt
  OUTPUTS data/test/test.loc data/test/testGER.loc data/test/testdense.loc)

tavo_data_stage(shelltexts
  INPUTS ${TAVO_CONTENT_DIR}/text/fe.txt ${TAVO_CONTENT_DIR}/text/be.txt
  OUTPUTS data/cmn/fe/text/VfeENG.loc data/cmn/be/text/VbeENG.loc data/cmn/fe/text/VfeFRE.loc data/cmn/be/text/VbeFRE.loc data/cmn/fe/text/VfeGER.loc data/cmn/be/text/VbeGER.loc data/cmn/fe/text/VfeITA.loc data/cmn/be/text/VbeITA.loc data/cmn/fe/text/VfeSPA.loc data/cmn/be/text/VbeSPA.loc data/cmn/fe/text/VfeSWE.loc data/cmn/be/text/VbeSWE.loc data/cmn/fe/text/VfeDUT.loc data/cmn/be/text/VbeDUT.loc)

tavo_data_stage(sysmsg
  INPUTS ${TAVO_CONTENT_DIR}/text/sysmsg.txt
  OUTPUTS data/sys/sysmsg.big)

file(GLOB anim_files CONFIGURE_DEPENDS ${TAVO_CONTENT_DIR}/anim/*)
tavo_data_stage(anim
  INPUTS ${anim_files}
  OUTPUTS data/cmn/be/moai.viv data/cmn/be/aiseqs.tbi)

include(${CMAKE_SOURCE_DIR}/tools/laycomp/layouts.cmake)

tavo_data_stage(shapes OUTPUTS data/test/shapes.fsh)
tavo_data_stage(shapeseeds
  OUTDIR ${CMAKE_BINARY_DIR}/fuzzseeds/shapebank
  OUTPUTS shapes.fsh)
