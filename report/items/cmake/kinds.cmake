# Shape, image, barcode, graph, rich text, cross table and table items,
# the barcode SVG painter, the cross table cell and the pivot model.
list(APPEND XREPORT_ITEM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../xreportitempaint_p.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportshapeitem.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportshapeitem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportimageitem.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportimageitem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportsvgbarcodereader.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportsvgbarcodereader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportbarcodeitem.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportbarcodeitem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportgraphitem.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportgraphitem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreporttextitem.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreporttextitem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportpivottablemodel.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportpivottablemodel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportcrosstabitemcell.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportcrosstabitemcell.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreportcrosstabitem.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreportcrosstabitem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../xreporttableitem.h
    ${CMAKE_CURRENT_LIST_DIR}/../xreporttableitem.cpp
)
