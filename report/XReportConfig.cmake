# find_package(XReport) for programs built against an installed engine:
# gives the target Talvern::xreport.
include(CMakeFindDependencyMacro)
find_dependency(Qt5 5.15 COMPONENTS Core Gui Widgets)
include(${CMAKE_CURRENT_LIST_DIR}/XReportTargets.cmake)
