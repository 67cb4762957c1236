# The tray application: the entry point wires the real services into the logic.
add_executable(CorvaneWebsite main.cpp ClearOnLostDisplay.cpp ClearOnLostDisplay.h)
target_link_libraries(CorvaneWebsite PRIVATE corvane_app corvane_control corvane_settings corvane_platform_linux
                                             corvane_platform_qt corvane_resources
                                             Qt6::Widgets Qt6::DBus)
# Used only when the watchdog is not found beside the application.
target_compile_definitions(CorvaneWebsite PRIVATE
    CORVANE_WATCHDOG_INSTALLED_PATH="${CMAKE_INSTALL_FULL_BINDIR}/CorvaneWatchdog")
# Only a build that names an update feed has an updater.
if(CORVANE_UPDATE_FEED_URL)
    target_link_libraries(CorvaneWebsite PRIVATE corvane_platform_updates)
    target_compile_definitions(CorvaneWebsite PRIVATE CORVANE_UPDATE_FEED)
endif()
install(TARGETS CorvaneWebsite RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
