# Runs at install time, after the bundle is in place: writes the desktop entry and declares Zelvo the
# handler of its social-network login scheme ("fb" and the application identifier), so the desktop's
# browser hands a returning login (and the invitation dialog's answer) to zelvo. The identifier is the
# ZELVO_FACEBOOK_APPLICATION_ID of the build, or of the environment of the install when set there; an
# identifier given at install time also goes into the installed bundle's settings, so the installed copy
# logs in with the scheme its entry declares. Without an identifier no scheme is declared.
#   In: ZELVO_DESKTOP_TEMPLATE, ZELVO_DESKTOP_STAGING, ZELVO_BUILD_FACEBOOK_APPLICATION_ID, ZELVO_INSTALL_DATADIR
set(id "$ENV{ZELVO_FACEBOOK_APPLICATION_ID}")
if(id STREQUAL "")
  set(id "${ZELVO_BUILD_FACEBOOK_APPLICATION_ID}")
endif()
if(NOT id MATCHES "^[0-9]*$")
  message(FATAL_ERROR "the Facebook application identifier is digits only, not \"${id}\"")
endif()
set(ZELVO_URL_SCHEME_TYPES "")
if(NOT id STREQUAL "")
  set(ZELVO_URL_SCHEME_TYPES "x-scheme-handler/fb${id};")
endif()
configure_file("${ZELVO_DESKTOP_TEMPLATE}" "${ZELVO_DESKTOP_STAGING}/zelvo.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZELVO_INSTALL_DATADIR}/applications" TYPE FILE
  FILES "${ZELVO_DESKTOP_STAGING}/zelvo.desktop")

if(NOT id STREQUAL "${ZELVO_BUILD_FACEBOOK_APPLICATION_ID}")
  set(settings "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${ZELVO_INSTALL_DATADIR}/zelvo/bundle/Settings.plist")
  file(READ "${settings}" text)
  string(REGEX REPLACE "(<key>FacebookApplicationID</key>[ \t\r\n]*<string>)[0-9]*(</string>)" "\\1${id}\\2" text "${text}")
  file(WRITE "${settings}" "${text}")
endif()
