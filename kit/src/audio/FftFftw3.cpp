// The monitor's transform on FFTW3 single precision: an r2c plan made once per size with
// FFTW_ESTIMATE, which costs a millisecond where FFTW_MEASURE would add some 150 ms to start-up
// for no gain worth having at 2048 points.
#include <fftw3.h>

#include "Fft.h"
#include "cinder/KitAssert.h"

namespace cinder::audio::detail {

struct RealFft::Plan {
  float* in = nullptr;
  fftwf_complex* out = nullptr;
  fftwf_plan plan = nullptr;
};

RealFft::RealFft(size_t size) : mSize(size), mPlan(std::make_unique<Plan>()) {
  KIT_ASSERT(size >= 2 && size % 2 == 0);
  mPlan->in = fftwf_alloc_real(size);
  mPlan->out = fftwf_alloc_complex(size / 2 + 1);
  mPlan->plan = fftwf_plan_dft_r2c_1d(int(size), mPlan->in, mPlan->out, FFTW_ESTIMATE);
  KIT_ASSERT(mPlan->plan && "FFTW always plans a 1-d r2c transform");
  for (size_t i = 0; i < size; ++i) mPlan->in[i] = 0.0f;
}

RealFft::~RealFft() {
  fftwf_destroy_plan(mPlan->plan);
  fftwf_free(mPlan->out);
  fftwf_free(mPlan->in);
}

float* RealFft::input() { return mPlan->in; }
void RealFft::execute() { fftwf_execute(mPlan->plan); }
const float* RealFft::output() const { return reinterpret_cast<const float*>(mPlan->out); }

}  // namespace cinder::audio::detail
