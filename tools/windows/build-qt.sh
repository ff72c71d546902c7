#!/bin/sh
# Builds Debian's qt6-base source for x86_64-w64-mingw32 into PREFIX: Core,
# Gui, Widgets, Test and the windows and offscreen platform plugins, nothing
# more. moc, uic and rcc are the host's (QT_HOST_PATH=/usr), the same 6.4 that
# the Linux build uses.
#
#   tools/windows/build-qt.sh SOURCE_DIR BUILD_DIR PREFIX
set -eu

src=$(realpath "$1") build=$(realpath -m "$2") prefix=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$build"
# The modules and plugins above and their bundled third-party code only:
# no network, SQL, D-Bus, OpenGL, printing, XML, concurrent, image formats
# besides PNG (the icons), no system libraries of the host. The offscreen
# plugin, on which the window tests run, draws text with FreeType: Qt's own.
# No tablet input: Debian's source leaves out the Wintab header that the
# windows plugin's tablet support includes. No dynamic OpenGL either: without
# OpenGL the windows plugin does not build with it. No DirectWrite 3 font
# database, which Qt Gui builds only with Direct2D: the plugin's default, GDI's,
# stays.
cmake -G Ninja -S "$src" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$here/mingw-toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DQT_BUILD_MANUAL_TESTS=OFF \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_opengles2=OFF \
    -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF -DFEATURE_fontconfig=OFF \
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF \
    -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_pkg_config=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_direct2d=OFF -DFEATURE_testlib_selfcover=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_directwrite3=OFF
cmake --build "$build" --parallel "${JOBS:-2}"
cmake --install "$build"
