#version 120
// A soft round spot: alpha (1 - d)^3 over the disc inscribed in the sprite, nothing outside it.

varying vec3 v_color;

void main() {
  float distFromCenter = length(gl_PointCoord * 2.0 - vec2(1.0, 1.0));
  if (distFromCenter > 1.0) discard;
  float rim = 1.0 - distFromCenter;
  float intensity = rim * rim * rim;
  gl_FragColor = vec4(v_color, intensity);
}
