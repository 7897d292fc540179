#pragma once

#include "adrelay/platform/settings.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace adrelay::sim {

// In-memory integer settings, optionally backed by a file. Written values
// are durable only after save(); save writes a temporary file and renames it
// over the old one, so a crash mid-save leaves the previous file intact.
class SettingsStore final : public platform::Settings {
public:
    using Observer = std::function<void(std::string_view what, std::string_view details)>;

    void seed(const std::string& key, int value) { values_[key] = value; }
    // Loads the file if it exists; throws std::runtime_error on a bad file.
    void attach_file(std::filesystem::path path);
    void set_observer(Observer observer) { observer_ = std::move(observer); }

    int get_int(std::string_view key, int default_value) override;
    void set_int(std::string_view key, int value) override;
    void save() override;

    [[nodiscard]] std::optional<int> value(std::string_view key) const;
    [[nodiscard]] const std::map<std::string, int, std::less<>>& values() const { return values_; }

private:
    std::map<std::string, int, std::less<>> values_;
    std::optional<std::filesystem::path> file_;
    Observer observer_;
};

} // namespace adrelay::sim
