#pragma once
// How the repair puts a file in the user's folder: written under a hidden temporary name beside
// its final place, flushed, then moved there only if that name is still free (never replacing a
// file), and removed whatever happens before that. The names and the move are the foundation's
// (fondation/deplacement_sur.h). Its EcritureAtomique is not used here: a rebuilt recording is
// streamed through a plain descriptor (kernel copy of the media data, the mdat size patched in
// place), which that class, writing from memory only, does not offer.

#include <filesystem>

namespace vireline::ostravel::reparation {

// A hidden temporary name beside `cible` (the foundation's).
std::filesystem::path temporaire_pour(const std::filesystem::path& cible);

// Moves `temporaire` to `cible` only when no file is there; raises (French text) when one is,
// leaving both untouched. Atomic: a file appearing meanwhile is never replaced.
void placer_sans_ecraser(const std::filesystem::path& temporaire, const std::filesystem::path& cible);

// A temporary file that is removed when this goes out of scope, unless `garder` was called
// (after it was placed under its final name).
class TemporaireSurveille {
public:
    explicit TemporaireSurveille(std::filesystem::path chemin) : chemin_(std::move(chemin)) {}
    TemporaireSurveille(const TemporaireSurveille&) = delete;
    TemporaireSurveille& operator=(const TemporaireSurveille&) = delete;
    ~TemporaireSurveille();
    const std::filesystem::path& chemin() const { return chemin_; }
    void garder() { garde_ = true; }

private:
    std::filesystem::path chemin_;
    bool garde_ = false;
};

}  // namespace vireline::ostravel::reparation
