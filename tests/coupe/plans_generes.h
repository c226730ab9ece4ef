#pragma once
// Shots with known bad parts, made with ffmpeg at test time: 640×360 windows cropped from a
// large still Mandelbrot picture (textured everywhere, so slides are measurable), with grain
// so that the image change is never zero.

#include <filesystem>
#include <string>

namespace vireline::test {

// A 640×360 shot `seconds` long whose filter chain (starting with a 640:360 crop) is applied to
// the large picture. With `tone`, an AAC sine track too.
std::filesystem::path plan_genere(const std::string& name, double seconds, const std::string& crop_and_filters,
                                  bool tone = false);

inline const std::string CADRE_FIXE = "crop=640:360:700:300";  // a still camera
inline const std::string GRAIN = "noise=alls=10:allf=t";

// Still camera, 10 s.
std::filesystem::path plan_fixe();
// Still camera, 10 s, first and last second blurred.
std::filesystem::path plan_bouts_flous();
// Still camera, 20 s; the grain is stronger in the second half, which is the livelier.
std::filesystem::path plan_broll_fixe();
// 6 s; the crop window moves 4 px right and 2 px down each frame (25 fps): the content slides
// left and up by 100/640 and 50/640 frame widths a second.
std::filesystem::path plan_glissant();

}  // namespace vireline::test
