// The planet's GLSL ES 3.00 program.
#include "planet/planet.h"

namespace zk {

// Draws a globe with no mesh: the vertex stage passes 2D clip-space positions through, and the
// fragment stage decides from the pixel's position whether it lies on the disc or in the halo. On
// the disc it rebuilds the sphere normal, turns it into map coordinates, and mixes the day, night
// and cloud maps by the sun's angle. Colour and alpha are both scaled by uFade. In each string
// #version must directly follow the opening parenthesis, as GLSL ES accepts it only on the first
// line.
const char* const PLANET_VERTEX = R"(#version 300 es
layout(location = 0) in vec2 aPos;
void main() { gl_Position = vec4(aPos, 0.0, 1.0); }
)";

const char* const PLANET_FRAGMENT = R"(#version 300 es
precision highp float;

uniform vec2 uRes;
uniform float uScale;
uniform vec2 uCenter;
uniform float uRadius;
uniform float uSpin;
uniform float uCloud;
uniform vec3 uSun;
uniform float uTilt;
uniform float uFade;  // 0 to 1 while the globe fades in
uniform sampler2D uDay;
uniform sampler2D uNight;
uniform sampler2D uClouds;

out vec4 outColor;

const float PI = 3.14159265;
const vec3 A = vec3(0.30, 0.62, 1.0);  // atmosphere

// Also for e0 > e1, which GLSL's smoothstep leaves undefined.
float sstep(float e0, float e1, float x) {
  float u = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return u * u * (3.0 - 2.0 * u);
}

// Equirectangular coordinates turned by w turns. The samplers repeat in s, which does the fract():
// an explicit fract() would make s jump between neighbouring pixels where it wraps, and the mip
// level taken from that jump would draw a seam sweeping across the globe as it turns.
vec2 mapAt(vec3 o, float w) {
  float lon = atan(o.x, o.z);
  float lat = asin(clamp(o.y, -1.0, 1.0));
  return vec2(lon / (2.0 * PI) + 0.5 + w, 0.5 - lat / PI);
}

void main() {
  vec2 p = vec2(gl_FragCoord.x, uRes.y - gl_FragCoord.y) / uScale;
  vec2 d = (p - uCenter) / uRadius;
  float r = length(d);

  // The surface point, and for pixels outside the disc the rim point in their direction: the map
  // coordinates are taken here, where every pixel of a 2 x 2 block still runs, so that the blocks
  // straddling the rim get sound derivatives and mip levels.
  float z = sqrt(max(1.0 - r * r, 0.0));
  vec3 n = r > 1.0 ? vec3(d.x / r, -d.y / r, 0.0) : vec3(d.x, -d.y, z);
  float c = cos(uTilt), s = sin(uTilt);
  vec3 o = vec3(n.x, c * n.y - s * n.z, s * n.y + c * n.z);
  vec2 uv = mapAt(o, uSpin);

  vec3 L = normalize(uSun);
  float sunSide = 0.5 + 0.5 * dot(normalize(vec2(d.x, -d.y)), normalize(L.xy));
  // The halo goes on under the rim band at its strength at r = 1, so that the fading rim and the halo
  // meet there without a dark seam between them.
  float halo = exp(-55.0 * max(r - 1.0, 0.0)) * (0.25 + 0.75 * sunSide);
  if (r > 1.0) {
    outColor = vec4(A * halo, halo) * uFade;
    return;
  }

  vec3 day = texture(uDay, uv).rgb;
  vec3 night = texture(uNight, uv).rgb;
  float cloud = texture(uClouds, uv + vec2(uCloud, 0.0)).r;

  float ndl = dot(n, L);
  float lit = sstep(-0.10, 0.22, ndl);
  float diffuse = max(ndl, 0.0);

  float ocean = sstep(0.02, 0.12, day.b - 0.85 * max(day.r, day.g));
  vec3 Hv = normalize(L + vec3(0.0, 0.0, 1.0));
  float spec = pow(max(dot(n, Hv), 0.0), 70.0) * ocean * (1.0 - cloud) * 0.9;
  vec3 dayCol = mix(day, vec3(0.95), 0.9 * cloud) * (0.06 + 1.15 * diffuse) + vec3(1.0, 0.95, 0.85) * spec;

  float lum = 0.3 * night.r + 0.59 * night.g + 0.11 * night.b;
  vec3 lights = vec3(1.0, 0.72, 0.42) * sstep(0.14, 0.7, lum) * 2.4 * (1.0 - 0.7 * cloud);
  vec3 nightCol = 0.16 * night + lights + vec3(0.02, 0.04, 0.08) * cloud;

  vec3 col = mix(nightCol, dayCol, lit);
  float fres = pow(1.0 - z, 2.4);
  col += A * fres * (0.18 + 0.9 * sstep(-0.35, 0.45, ndl));
  col += vec3(1.0, 0.45, 0.2) * 0.12 * exp(-18.0 * abs(ndl)) * fres;

  float edge = sstep(1.0, 0.996, r);
  col = col * edge + A * halo * (1.0 - edge);
  outColor = vec4(col, max(edge, halo)) * uFade;
}
)";

}  // namespace zk
