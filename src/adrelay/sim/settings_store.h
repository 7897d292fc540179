#pragma once

#include "adrelay/platform/settings.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace adrelay::sim {

// In-memory integer settings, optionally backed by a file. Written values
// are durable only after save(). A save writes a temporary file of a unique
// name beside the stored one ("<file>.tmp.<pid>.XXXXXX", locked while it is
// written), flushes it to the disk and renames it over the stored file, so a
// crash or a second process saving at the same time always leaves one whole
// file; it first removes the temporary files that writers now gone left
// (docs/scenario.md, "Stored settings file"). A save that fails is reported
// through the observer ("log" "save failed: <file>: <reason>") and the
// values stay in memory; nothing is thrown.
class SettingsStore final : public platform::Settings {
public:
    using Observer = std::function<void(std::string_view what, std::string_view details)>;

    void seed(const std::string& key, int value) { values_[key] = value; }
    // Loads the file if it exists. A file that is not JSON, or not an object
    // (a save cut short, a damaged disk), is reported with one log line, kept
    // aside as "<file>.corrupt" (".corrupt.2" and on when that is taken) and
    // ignored: the game starts from its defaults. A value that is not a
    // 32-bit integer is reported with one log line and ignored; the file is
    // then kept aside too and the readable values are stored again at once.
    // Throws InputError when the system refuses to read the path (a folder,
    // a name too long, no permission).
    void attach_file(std::filesystem::path path);
    void set_observer(Observer observer) { observer_ = std::move(observer); }

    int get_int(std::string_view key, int default_value) override;
    void set_int(std::string_view key, int value) override;
    void save() override;

    [[nodiscard]] std::optional<int> value(std::string_view key) const;
    [[nodiscard]] const std::map<std::string, int, std::less<>>& values() const { return values_; }

private:
    void report(std::string_view what, const std::string& details) const;

    std::map<std::string, int, std::less<>> values_;
    std::optional<std::filesystem::path> file_;
    Observer observer_;
};

} // namespace adrelay::sim
