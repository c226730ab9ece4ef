/*
 * Walks a folder tree and gathers the files whose names pass a test, leaving out some sub-folders
 * by name. The two public scans share one recursive helper and differ in the predicates they hand
 * it: which folders to skip and which files to keep. Results go into one vector passed down by
 * reference, so the order of the recursion is the order of the output.
 */
#include "derush/scan.h"

#include <algorithm>
#include <functional>

#include "ostravel/beat/media_info.h"
#include "ostravel/beat/shot_quality.h"

namespace vireline::derush {

namespace fs = std::filesystem;
namespace beat = ostravel::beat;

const std::set<std::string>& EXTENSIONS_PHOTO() {
    static const std::set<std::string> extensions = {".arw", ".cr2", ".cr3", ".dng", ".heic", ".jpeg", ".jpg", ".nef",
                                                     ".orf", ".png", ".raf", ".raw", ".rw2",  ".tif",  ".tiff"};
    return extensions;
}

namespace {

using Filtre = std::function<bool(const std::string& name)>;

void parcourir(const fs::path& folder, const Filtre& skip_folder, const Filtre& keep_file, std::vector<fs::path>& out) {
    std::vector<fs::path> files, folders;
    // With an error code, a folder that cannot be opened gives an empty iteration instead of an
    // exception, and so adds nothing.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code e2;
        // Links are tested first because is_directory follows them: a link to a parent folder
        // would otherwise make the recursion loop.
        if (entry.is_symlink(e2)) {
            // Links to folders are not followed; links to files count as files.
            if (fs::is_regular_file(entry.path(), e2) && keep_file(name)) files.push_back(entry.path());
            continue;
        }
        if (entry.is_directory(e2)) {
            if (!skip_folder(name)) folders.push_back(entry.path());
        } else if (entry.is_regular_file(e2) && keep_file(name)) {
            files.push_back(entry.path());
        }
    }
    // A directory_iterator gives entries in no set order, hence the sorts. The comparison goes
    // byte by byte, so "B.mov" comes before "a.mov".
    auto by_name = [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); };
    std::sort(files.begin(), files.end(), by_name);
    std::sort(folders.begin(), folders.end(), by_name);
    out.insert(out.end(), files.begin(), files.end());
    for (const auto& sub : folders) parcourir(sub, skip_folder, keep_file, out);
}

}  // namespace

std::vector<fs::path> find_video_files_recursive(const fs::path& root) {
    const auto& categories = beat::CATEGORIES();
    std::vector<fs::path> found;
    // The skip test sees sub-folders but not the root itself, so a root named like a category is
    // still scanned.
    parcourir(
        root,
        [&](const std::string& name) {
            return name == DOSSIER_PREMIERE ||
                   std::find(categories.begin(), categories.end(), name) != categories.end();
        },
        [](const std::string& name) { return beat::is_video_file_name(name); }, found);
    return found;
}

std::vector<fs::path> trouver_photos(const fs::path& root) {
    std::vector<fs::path> found;
    parcourir(
        root, [](const std::string& name) { return name == DOSSIER_PHOTOS || name == DOSSIER_PREMIERE; },
        [](const std::string& name) { return EXTENSIONS_PHOTO().count(beat::lower_extension(name)) > 0; }, found);
    return found;
}

}  // namespace vireline::derush
