// Identifiers of the resources compiled into the executable.
#pragma once

#include "cinder/app/AppBasic.h"

constexpr cinder::app::ResourceId RES_INIT_MP3{"../resources/init.mp3", 128, "MP3"};
constexpr cinder::app::ResourceId RES_STARS_VERT{"../resources/stars.vert", 129, "GLSL"};
constexpr cinder::app::ResourceId RES_STARS_FRAG{"../resources/stars.frag", 130, "GLSL"};
