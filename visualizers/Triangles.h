#pragma once

#include <vector>

#include "Visualizer.h"

class Triangles : public Visualizer {
 public:
  Triangles(std::vector<float>* spectrum, cinder::audio::MonitorSpectralNodeRef monitor);

  void activate() override {}
  void deactivate() override {}
  void update(float) override {}
  void draw() override {}
};
