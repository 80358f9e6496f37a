// The kit's speaker names against FFmpeg's channel names, in one table for both directions:
// the FFmpeg reader names what its decoders deliver, the libswresample converter builds its
// layouts from the names. Internal to the FFmpeg reader and the converter.
#pragma once

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <utility>

#include "Converter.h"

namespace cinder::audio::detail {

inline constexpr std::pair<Speaker, AVChannel> kFfmpegChannels[] = {
    {Speaker::FrontLeft, AV_CHAN_FRONT_LEFT},
    {Speaker::FrontRight, AV_CHAN_FRONT_RIGHT},
    {Speaker::FrontCenter, AV_CHAN_FRONT_CENTER},
    {Speaker::LowFrequency, AV_CHAN_LOW_FREQUENCY},
    {Speaker::BackLeft, AV_CHAN_BACK_LEFT},
    {Speaker::BackRight, AV_CHAN_BACK_RIGHT},
    {Speaker::FrontLeftOfCenter, AV_CHAN_FRONT_LEFT_OF_CENTER},
    {Speaker::FrontRightOfCenter, AV_CHAN_FRONT_RIGHT_OF_CENTER},
    {Speaker::BackCenter, AV_CHAN_BACK_CENTER},
    {Speaker::SideLeft, AV_CHAN_SIDE_LEFT},
    {Speaker::SideRight, AV_CHAN_SIDE_RIGHT},
    {Speaker::TopCenter, AV_CHAN_TOP_CENTER},
    {Speaker::TopFrontLeft, AV_CHAN_TOP_FRONT_LEFT},
    {Speaker::TopFrontCenter, AV_CHAN_TOP_FRONT_CENTER},
    {Speaker::TopFrontRight, AV_CHAN_TOP_FRONT_RIGHT},
    {Speaker::TopBackLeft, AV_CHAN_TOP_BACK_LEFT},
    {Speaker::TopBackCenter, AV_CHAN_TOP_BACK_CENTER},
    {Speaker::TopBackRight, AV_CHAN_TOP_BACK_RIGHT},
    {Speaker::StereoLeft, AV_CHAN_STEREO_LEFT},
    {Speaker::StereoRight, AV_CHAN_STEREO_RIGHT},
    {Speaker::WideLeft, AV_CHAN_WIDE_LEFT},
    {Speaker::WideRight, AV_CHAN_WIDE_RIGHT},
    {Speaker::SurroundDirectLeft, AV_CHAN_SURROUND_DIRECT_LEFT},
    {Speaker::SurroundDirectRight, AV_CHAN_SURROUND_DIRECT_RIGHT},
    {Speaker::LowFrequency2, AV_CHAN_LOW_FREQUENCY_2},
    {Speaker::TopSideLeft, AV_CHAN_TOP_SIDE_LEFT},
    {Speaker::TopSideRight, AV_CHAN_TOP_SIDE_RIGHT},
    {Speaker::BottomFrontCenter, AV_CHAN_BOTTOM_FRONT_CENTER},
    {Speaker::BottomFrontLeft, AV_CHAN_BOTTOM_FRONT_LEFT},
    {Speaker::BottomFrontRight, AV_CHAN_BOTTOM_FRONT_RIGHT},
};

// Unknown for a channel the kit has no name for.
inline Speaker speakerOf(AVChannel channel) {
  for (const auto& [speaker, ffmpeg] : kFfmpegChannels)
    if (ffmpeg == channel) return speaker;
  return Speaker::Unknown;
}

// AV_CHAN_NONE for Unknown.
inline AVChannel ffmpegChannelOf(Speaker speaker) {
  for (const auto& [kit, ffmpeg] : kFfmpegChannels)
    if (kit == speaker) return ffmpeg;
  return AV_CHAN_NONE;
}

}  // namespace cinder::audio::detail
