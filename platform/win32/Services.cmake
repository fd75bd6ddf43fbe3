# The Win32 services of the script bridge: key store, shell, file dialogs,
# menus, tray icon and notifications; and the desktop drawing that the
# system utilities draw with (icons, key strokes, text widths). Included by
# the Windows layer and by the tests of the cross build.
include_guard(GLOBAL)

add_library(twk_services_win32 STATIC
  ${CMAKE_CURRENT_LIST_DIR}/UiThread_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyStore_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Shell_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuImages_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Menus_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Notifications_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileDialogs_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopDrawing_win32.cpp
)
target_link_libraries(twk_services_win32 PUBLIC twk_core
  PRIVATE advapi32 shell32 user32 gdi32 comctl32 ole32 uuid windowscodecs)
