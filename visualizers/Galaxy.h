#pragma once

#include <vector>

#include "Visualizer.h"

class Galaxy : public Visualizer {
 public:
  Galaxy(std::vector<float>* spectrum, cinder::audio::MonitorSpectralNodeRef monitor);

  void activate() override {}
  void deactivate() override {}
  void update(float) override {}
  void draw() override {}
};
