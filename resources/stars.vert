#version 120
// One star as a point sprite: its bin's level sets colour, size and the pull towards the
// galaxy's centre; the hue is the bin's place in the spectrum.

uniform float u_minStarRadius;            // sprite width in pixels at magnitude 0
uniform float u_maxStarRadius;            // ... at magnitude 1
uniform float u_minStarColorSaturation;
uniform float u_maxStarColorSaturation;
uniform float u_minStarColorValue;
uniform float u_maxStarColorValue;
uniform float u_volume;

attribute float a_hue;                    // 0..1, a full turn
attribute float a_magnitude;              // the bin's level, 0..1

varying vec3 v_color;

vec3 hsv2rgb(vec3 c) {
  vec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);
  vec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);
  return c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);
}

void main() {
  float tLow = clamp(a_magnitude + 0.1 * u_volume, 0.0, 1.0);
  vec3 hsv = vec3(a_hue, mix(u_minStarColorSaturation, u_maxStarColorSaturation, tLow),
                  mix(u_minStarColorValue, u_maxStarColorValue, tLow));
  v_color = hsv2rgb(hsv);

  float toMiddleFactor = clamp(a_magnitude, 0.0, 0.15);
  gl_Position = gl_ModelViewProjectionMatrix * mix(gl_Vertex, vec4(0.0, 0.0, 0.0, 1.0), toMiddleFactor);
  gl_PointSize = mix(u_minStarRadius, u_maxStarRadius, a_magnitude);
}
