# The layouts stage's inputs and outputs: one loose file per source and the
# archive of each folder.
file(GLOB layout_srcs CONFIGURE_DEPENDS ${TAVO_CONTENT_DIR}/layouts/*.lay)
file(GLOB layout_lib_srcs CONFIGURE_DEPENDS ${TAVO_CONTENT_DIR}/layouts/lib/*.lay)
file(GLOB layout_test_srcs CONFIGURE_DEPENDS ${TAVO_CONTENT_DIR}/layouts/test/*.lay)
set(layout_outs data/cmn/fe/bly/bly.viv data/test/layouts/bly.viv)
foreach(src ${layout_srcs})
  get_filename_component(n ${src} NAME_WE)
  list(APPEND layout_outs data/cmn/fe/bly/${n}.BLY)
endforeach()
foreach(src ${layout_test_srcs})
  get_filename_component(n ${src} NAME_WE)
  list(APPEND layout_outs data/test/layouts/${n}.BLY)
endforeach()
tavo_data_stage(layouts
  INPUTS ${layout_srcs} ${layout_lib_srcs} ${layout_test_srcs} ${TAVO_CONTENT_DIR}/layouts/screens.txt
         ${TAVO_CONTENT_DIR}/layouts/pending.txt
  OUTPUTS ${layout_outs})
