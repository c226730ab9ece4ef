#pragma once
// Self-check of the trimming for the diagnostic.

namespace vireline::ostravel::coupe {

// Raises (French message) when the trimming cannot work here: ffmpeg missing or without the
// analysis filters the profile uses (blurdetect arrived in ffmpeg 5), or a slide estimate that
// does not find a known shift.
void verifier_decoupe();

}  // namespace vireline::ostravel::coupe
