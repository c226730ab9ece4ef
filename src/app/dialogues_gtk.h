#pragma once
// GTK dialogs for systems other than macOS, keeping the contract of the AppleScript ones:
// labels in, label or nothing out; path or nothing out. To be used from the thread that
// runs (or will run) the GTK main loop.

#include <iosfwd>

#include "app/dialogues.h"

namespace vireline::app {

// True when GTK could be initialised (a display is reachable). Safe to call repeatedly.
bool gtk_disponible();

class DialoguesGtk : public Dialogues {
public:
    explicit DialoguesGtk(std::ostream* journal = nullptr);
    std::optional<std::string> ask(const std::string& message, const std::vector<std::string>& labels,
                                   const std::string& default_label) override;
    void alert(const std::string& message) override;
    void notify(const std::string& message) override;
    void reveal(const std::filesystem::path& path) override;
    std::optional<std::filesystem::path> choose_folder(const std::string& prompt,
                                                       const std::filesystem::path& initial) override;
    std::optional<std::filesystem::path> choose_file(const std::string& prompt,
                                                     const std::filesystem::path& initial) override;

private:
    std::ostream* journal_;
};

}  // namespace vireline::app
