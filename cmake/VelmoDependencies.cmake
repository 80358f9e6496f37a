# The system libraries the kit is built on (Debian 12 packages, see tools/install-deps.sh), found
# once for the project and for the fuzz project, which builds the kit on its own. Each becomes an
# imported target (PkgConfig::SDL2, PkgConfig::EPOXY, PkgConfig::IMGUI, PkgConfig::FFMPEG,
# PkgConfig::VORBIS, PkgConfig::FFTW, OpenGL::GL, Threads::Threads). IMGUI_BACKENDS_INCLUDE_DIR
# holds the headers of the SDL2 and OpenGL2 backends that Dear ImGui's package compiles into its
# library, beside (not inside) its pkg-config include folder.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
find_package(OpenGL REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(FFTW REQUIRED IMPORTED_TARGET fftw3f)

# Only beside the library pkg-config found: backend headers of another ImGui would not match it.
find_path(IMGUI_BACKENDS_INCLUDE_DIR imgui_impl_sdl.h
  PATHS ${IMGUI_INCLUDEDIR} PATH_SUFFIXES backends NO_DEFAULT_PATH REQUIRED)
