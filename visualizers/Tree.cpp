#include "Tree.h"

Tree::Tree(std::vector<float>* spectrum_, cinder::audio::MonitorSpectralNodeRef monitor_)
    : Visualizer(std::move(monitor_), spectrum_) {}
