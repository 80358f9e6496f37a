#pragma once

#include <vector>

#include "Visualizer.h"

class Tree : public Visualizer {
 public:
  Tree(std::vector<float>* spectrum, cinder::audio::MonitorSpectralNodeRef monitor);

  void activate() override {}
  void deactivate() override {}
  void update(float) override {}
  void draw() override {}
};
