#pragma once
// Timeline building shared by the Resolve features: the playback-rate check, track reading,
// source paths, the verified append, the three builders of a new timeline, subtitle import,
// clip import and bins. Refusals of Resolve become ResolveConnectionError.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostravel/resolve/api.h"
#include "ostravel/resolve/connexion.h"

namespace vireline::ostravel::resolve {

// Nothing, or the warning that the project plays the timeline at another rate (scripts cannot
// change the playback rate: only the Project Settings window can). Never raises.
std::optional<std::string> cadence_de_lecture(const Project& project, const Timeline& timeline);

// The items of one track in timeline order; empty when the track is empty or absent.
std::vector<TimelineItem> list_track_items(const Timeline& timeline, const std::string& track_type = "video",
                                           int track_index = 1);

// The clip's "File Path"; raises ResolveConnectionError for a clip without a file.
std::string get_source_file_path(const MediaPoolItem& item);

// True when Resolve's answer to an append holds an item for every record. Not proof: an item
// aimed at an occupied span can come back without being placed.
bool append_complet(const std::vector<TimelineItem>& answer);
// AppendToTimeline on the current timeline, checked by reading the tracks again: every
// answered item must have a unique id and stand on `timeline`. Raises naming `quoi` when a
// record was refused or dropped.
std::vector<TimelineItem> append_verifie(const MediaPool& media_pool, const Timeline& timeline,
                                         const std::vector<AppendRecord>& records, const std::string& quoi);

// The builders make a new current timeline and append the records. A record's recordFrame
// given to them counts from the timeline's first frame (they cannot be known before it
// exists); they send Resolve the absolute frame. With `cadence` ("25", "29.97") the new
// timeline takes that rate of its own, whatever the project's; a refusal raises.
Timeline build_new_timeline_with_segments(const Project& project, const MediaPool& media_pool, const std::string& name,
                                          const std::vector<AppendRecord>& records);
Timeline build_multicam_timeline(const Project& project, const MediaPool& media_pool, const std::string& name,
                                 const std::vector<AppendRecord>& video_records,
                                 const std::optional<AppendRecord>& reference_audio, const std::string& cadence = {});
Timeline build_beat_timeline(const Project& project, const MediaPool& media_pool, const std::string& name,
                             const std::vector<AppendRecord>& video_records, const std::optional<AppendRecord>& music,
                             const std::string& cadence = {});

// Tries to place a subtitle file on a new subtitle track of `timeline` (which must be the
// current one), at its first frame; true only when the track then holds captions. No
// scripting call of Resolve places an SRT (File > Import > Subtitle only), so expect false and
// tell the user to drop the file, which this leaves in the media pool.
bool import_srt_into_timeline(const MediaPool& media_pool, const Timeline& timeline, const std::string& srt_path);

// Imports the files into the current bin; maps each new item's "File Path" (Resolve's form of
// the path) to the item. Raises ResolveConnectionError when nothing is imported.
std::map<std::string, MediaPoolItem> import_clips(const MediaPool& media_pool, const std::vector<std::string>& paths);

// A bin `parent_folder_name` under the root with, in order, one sub-bin per entry holding the
// items of its paths. Raises ResolveConnectionError when the parent bin cannot be made.
void organize_into_bins(const MediaPool& media_pool, const std::string& parent_folder_name,
                        const std::vector<std::pair<std::string, std::vector<std::string>>>& bins,
                        const std::map<std::string, MediaPoolItem>& items_by_path);

}  // namespace vireline::ostravel::resolve
