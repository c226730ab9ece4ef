/*
 * Turns the clips of video track 1 into append records and subtitles held in memory, then builds
 * one new timeline from them. Each clip ends in one of four ways: skipped for want of a media pool
 * item, kept whole, dropped as silent, or cut. `new_s` ties the clips together: it is the length
 * recorded so far and so the place where the next record will play. Subtitles are written and
 * imported last, because they need the timeline that `records` produces.
 */
#include "ostravel/snipora/pipeline.h"

#include <cmath>

#include <fmt/format.h>

#include "ostravel/fondation/deplacement_sur.h"
#include "ostravel/fondation/paths.h"
#include "ostravel/montage/projet_resolve.h"
#include "ostravel/resolve/connexion.h"
#include "ostravel/resolve/construction.h"
#include "ostravel/resolve/correspondance.h"
#include "ostravel/resolve/images.h"
#include "ostravel/resolve/temps_source.h"
#include "ostravel/snipora/audio.h"
#include "ostravel/snipora/fillers.h"
#include "ostravel/snipora/frames.h"
#include "ostravel/snipora/subtitles.h"
#include "ostravel/sous_titres/nettoyage.h"
#include "ostravel/sous_titres/srt.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::snipora {

namespace {

using nlohmann::json;
using resolve::ResolveConnectionError;

// For the figures of the result only; the sums themselves stay unrounded. 12.34567 gives 12.346.
double three_decimals(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

// Flattens the segments into one list in the order the engine gave them. Words that are blank once
// trimmed are dropped, so the filler search gets text in each entry.
std::vector<Word> words_of(const parole::Transcription& transcription) {
    std::vector<Word> words;
    for (const auto& segment : transcription.segments)
        for (const auto& mot : segment.mots) {
            std::string text = sans_blancs(mot.texte);
            if (!text.empty()) words.push_back({mot.debut_s, mot.fin_s, std::move(text)});
        }
    return words;
}

// One clip of the open timeline, as far as the cut needs it.
struct UsedClip {
    resolve::MediaPoolItem item;
    std::string path;                          // empty: no file behind it (compound clip)
    double fps = 0;                            // the clip's own rate
    std::int64_t in_frame = 0, out_frame = 0;  // exclusive end, source frames
    bool retimed = false;
};

// Both bounds are counted at the clip's own rate, not the timeline's, because append records and
// keep_frames work in source frames.
UsedClip used_clip(const resolve::TimelineItem& item, const resolve::MediaPoolItem& media, double timeline_fps) {
    UsedClip c;
    c.item = media;
    c.path = media.GetClipProperty("File Path");
    c.fps = resolve::source_fps(media, timeline_fps);
    const resolve::SourceSeconds s = resolve::source_seconds(item, timeline_fps, "video");
    c.retimed = s.retimed;
    // The source times may come in either order, so the smaller one becomes the start. Equal
    // bounds are left for the caller to refuse.
    c.in_frame = resolve::seconds_to_frames(std::min(s.in_s, s.out_s), c.fps);
    c.out_frame = resolve::seconds_to_frames(std::max(s.in_s, s.out_s), c.fps);
    return c;
}

// A timeline name made fit for a file name.
std::string file_name_of(const std::string& timeline_name) {
    std::string name = timeline_name;
    // The cast matters where char is signed: the bytes of an accented UTF-8 letter would be
    // negative, hence below 0x20, and be replaced. "Été: A/B" gives "Été_ A_B.srt".
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) c = '_';
    return name + ".srt";
}

std::filesystem::path write_subtitles(const std::filesystem::path& folder, const std::string& timeline_name,
                                      const std::vector<sous_titres::SousTitre>& subtitles) {
    std::filesystem::create_directories(folder);
    // The callback answers false without writing when the path is taken, and true once the
    // subtitles are in the file.
    return fondation::placer_sous_nom_libre_par(folder, file_name_of(timeline_name),
                                                [&](const std::filesystem::path& path) {
                                                    if (std::filesystem::exists(path)) return false;
                                                    sous_titres::ecrire_srt(path, subtitles);
                                                    return true;
                                                });
}

// Copies the bounds unchanged, so endFrame stays exclusive as in FrameSegment.
resolve::AppendRecord record_of(const UsedClip& c, const FrameSegment& f) {
    resolve::AppendRecord r;
    r.mediaPoolItem = c.item;
    r.startFrame = f.startFrame;
    r.endFrame = f.endFrame;
    return r;
}

}  // namespace

// Runs in two phases: a loop that only collects, then the building. An exception in the loop, such
// as an invalid source range, ends the whole run and discards what earlier clips gathered, before
// a timeline is built.
json process_current_timeline(const resolve::Resolve& resolve, const fondation::config::CutSettings& settings,
                              const ProgressText& progress, const parole::FabriqueMoteur& engine,
                              const std::filesystem::path& srt_folder) {
    // Calling an empty std::function throws, so a missing callback becomes one that does nothing
    // and the calls below need no test.
    const ProgressText say = progress ? progress : ProgressText([](const std::string&) {});
    const resolve::ProjectContext ctx = resolve::get_context(resolve, true);
    const std::vector<resolve::TimelineItem> items = resolve::list_track_items(ctx.timeline, "video", 1);
    if (items.empty()) throw ResolveConnectionError("Aucun clip sur la piste vidéo 1 de la timeline active.");

    // Either option requires the transcription. With subtitles alone, the filler set stays empty
    // and no filler is searched for.
    const bool need_words = settings.remove_filler_words || settings.generate_subtitles;
    const std::set<std::string> filler_words = settings.remove_filler_words
                                                   ? fondation::config::get_filler_words(settings.whisper_language)
                                                   : std::set<std::string>{};

    json remarks = json::array();
    std::vector<sous_titres::SousTitre> subtitles;

    std::vector<resolve::AppendRecord> records;
    json kept_whole = json::array(), all_silent = json::array(), skipped = json::array();
    // Sums over the clips in seconds. A skipped clip enters neither; a silent one counts in
    // original_s only.
    double original_s = 0, new_s = 0;
    std::size_t fillers_removed = 0;
    const std::size_t n = items.size();
    for (std::size_t index = 0; index < n; ++index) {
        const resolve::TimelineItem& item = items[index];
        const std::string head = fmt::format("Clip {}/{} : ", index + 1, n);
        const std::string name = item.GetName();
        const resolve::MediaPoolItem media = item.GetMediaPoolItem();
        if (!media) {
            say(head + "pas de source, ignoré.");
            skipped.push_back(name);
            continue;
        }
        const UsedClip clip = used_clip(item, media, ctx.fps);
        // An empty range is refused as well as a reversed one, so duration_s is above zero for the
        // steps below.
        if (clip.out_frame <= clip.in_frame)
            throw ResolveConnectionError("Plage source invalide sur un clip de la timeline.");
        // Taken from the frames rather than the source seconds, so that it matches the range
        // keep_frames works in. Frames 250 to 375 at 25 fps last 5 s.
        const double duration_s = static_cast<double>(clip.out_frame - clip.in_frame) / clip.fps;
        original_s += duration_s;
        // A still's frame count says nothing of how long it may be shown.
        const auto frame_count =
            media.GetClipProperty("Type") == "Still" ? std::nullopt : resolve::images_du_clip(media);

        // What cannot be cut still belongs to the edit: it goes on whole, and the editor is told.
        auto keep_whole = [&](const std::string& reason) {
            say(head + "« " + name + " » gardé entier : " + reason + ".");
            kept_whole.push_back({{"clip", name}, {"raison", reason}});
            // Even a whole clip passes through keep_frames, so that its end respects the frame
            // count like that of a cut one. new_s then advances by the frames really recorded,
            // which keeps the subtitles of later clips in place.
            const auto whole = keep_frames({{0.0, duration_s}}, clip.in_frame, clip.out_frame, frame_count, clip.fps);
            for (const FrameSegment& f : whole) {
                records.push_back(record_of(clip, f));
                new_s += static_cast<double>(f.endFrame - f.startFrame) / clip.fps;
            }
        };
        // This test and the next come before the audio analysis, so no extraction is started for a
        // clip that will not be cut.
        if (clip.path.empty()) {
            keep_whole("pas de fichier derrière ce clip (clip composé ou généré)");
            continue;
        }
        if (clip.retimed) {
            keep_whole("sa vitesse est modifiée");
            continue;
        }

        say(head + "extraction audio et détection des silences…");
        // The start is given in seconds of the file: in_frame 250 at 25 fps means 10 s. The
        // silences are used below as seconds from that point.
        UsedAudio audio = analyse_used_audio(clip.path, static_cast<double>(clip.in_frame) / clip.fps, duration_s,
                                             settings, need_words);
        if (!audio.has_audio) {
            keep_whole("le fichier n'a pas de son");
            continue;
        }
        std::vector<Span> fillers;
        std::vector<parole::Phrase> sentences;
        // Without samples there is no transcription: fillers and sentences stay empty, and the
        // clip is still cut on its silences.
        if (need_words && !audio.samples_16k.empty()) {
            say(head + "transcription…");
            parole::OptionsTranscription options;
            options.langue = settings.whisper_language;
            const parole::Transcription transcription = engine().transcrire(audio.samples_16k, options);
            if (settings.remove_filler_words) {
                fillers = find_filler_spans(words_of(transcription), filler_words, settings.filler_padding);
                // Counts the spans found, before it is known whether the clip keeps any frame.
                fillers_removed += fillers.size();
            }
            if (settings.generate_subtitles) sentences = parole::phrases_de(transcription);
        }
        audio.samples_16k = {};
        const CutResult cut = build_keep_segments(duration_s, audio.silences, fillers, settings);
        const auto frames = keep_frames(cut.keep_segments, clip.in_frame, clip.out_frame, frame_count, clip.fps);
        // The decision rests on the frames, not on keep_segments: a segment may exist in seconds
        // and hold no whole frame.
        if (frames.empty()) {
            say(head + "« " + name + " » est entièrement silencieux : retiré de la nouvelle timeline.");
            all_silent.push_back(name);
            continue;
        }
        // The kept pieces go back from frames to seconds so that subtitles follow what will play,
        // not the unrounded cut. At 25 fps a piece meant to start at 1.03 s starts on frame 26 of
        // the clip, so at 1.04 s.
        std::vector<Span> kept_s;
        for (const FrameSegment& f : frames)
            kept_s.push_back({static_cast<double>(f.startFrame - clip.in_frame) / clip.fps,
                              static_cast<double>(f.endFrame - clip.in_frame) / clip.fps});
        if (!sentences.empty()) {
            // Must come before the loop below, while new_s is still where this clip's first piece
            // will play. With new_s at 10 and pieces of 2 s and 3 s, the clip fills 10 to 15 and
            // the next one starts at 15.
            const auto placed = subtitles_on_cut(sentences, fillers, kept_s, new_s);
            subtitles.insert(subtitles.end(), placed.begin(), placed.end());
        }
        for (const FrameSegment& f : frames) {
            records.push_back(record_of(clip, f));
            new_s += static_cast<double>(f.endFrame - f.startFrame) / clip.fps;
        }
        // The sum of the kept pieces can exceed the duration by a rounding error; the lower bound
        // avoids printing "-0.0".
        say(head + fmt::format("{} segment(s) gardé(s), {:.1f} s retirée(s).", frames.size(),
                               std::max(0.0, cut.removed_duration)));
    }
    // Reached with nothing recorded when the clips were skipped or silent. Throwing here leaves
    // the project without an empty timeline.
    if (records.empty()) {
        throw ResolveConnectionError(
            "Après découpe, il ne reste aucun segment à garder sur la timeline — vérifie le seuil de silence et les "
            "réglages.");
    }

    say("Construction de la nouvelle timeline…");
    const std::string wanted = ctx.timeline.GetName() + " - Snipora";
    const std::string name = montage::nom_libre(ctx.project, wanted).value_or(wanted);
    const resolve::Timeline timeline =
        resolve::build_new_timeline_with_segments(ctx.project, ctx.media_pool, name, records);
    // The save is asked for before the subtitle step, so a failure to write the file comes after
    // it.
    ctx.project_manager.SaveProject();

    // Stays null unless a subtitle file is written.
    json srt_path = nullptr;
    if (settings.generate_subtitles && subtitles.empty()) {
        const std::string remark = "Aucune parole reconnue : pas de sous-titres.";
        say(remark);
        remarks.push_back(remark);
    } else if (settings.generate_subtitles) {
        say("Génération des sous-titres…");
        const std::filesystem::path folder =
            srt_folder.empty() ? fondation::paths::application_support_dir() / "Sous-titres" : srt_folder;
        // The overlap pass needs the subtitles of all clips at once, since the last of one clip
        // can run into the first of the next. The file takes the name the timeline itself reports.
        const std::filesystem::path path =
            write_subtitles(folder, timeline.GetName(), sous_titres::sans_chevauchement(std::move(subtitles)));
        srt_path = path.string();
        // A failed import is no error: the file exists, its path is in the result, and the user is
        // told where to find it.
        if (!resolve::import_srt_into_timeline(ctx.media_pool, timeline, path.string())) {
            say("Import automatique des sous-titres impossible — fichier SRT généré ici, à importer manuellement : " +
                path.string());
        }
    }

    // The removed time is rounded from the exact difference, so it may differ by a thousandth from
    // the two rounded figures: 10.0004 and 3.0006 give 10.0, 3.001 and 7.0. clips_appended counts
    // records, so a clip cut into three pieces counts three times.
    return {{"timeline_name", timeline.GetName()},
            {"original_duration", three_decimals(original_s)},
            {"new_duration", three_decimals(new_s)},
            {"removed_duration", three_decimals(original_s - new_s)},
            {"clips_appended", records.size()},
            {"fillers_removed", fillers_removed},
            {"srt_path", srt_path},
            {"kept_whole", kept_whole},
            {"all_silent", all_silent},
            {"skipped", skipped},
            {"remarques", remarks}};
}

}  // namespace vireline::ostravel::snipora
