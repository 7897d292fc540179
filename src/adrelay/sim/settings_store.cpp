#include "adrelay/sim/settings_store.h"

#include "adrelay/sim/json_input.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

namespace adrelay::sim {
namespace {

std::string why(const std::string& what) {
    const int error = errno;
    return what + ": " + std::generic_category().message(error);
}

// The temporary file of a save of `file` is "<file>.tmp.<pid>.XXXXXX": the
// writer's process id, then what makes the name unique. The writer holds an
// exclusive lock on it from just after creating it until it has renamed it
// (or removed it, when the save fails).
constexpr std::string_view kTemporary = ".tmp.";
std::string temporary_prefix(const std::filesystem::path& file) {
    return file.filename().string() + std::string(kTemporary);
}

// The writer's process id in the name of a temporary file of a save, when
// `name` is one.
std::optional<pid_t> writer_of(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || name.size() - dot - 1 != 6) return std::nullopt;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + dot, pid);
    // Never 0 or less: kill() would take those for process groups.
    if (ec != std::errc() || end != name.data() + dot || pid <= 0) return std::nullopt;
    return pid;
}

// A process id that names no running process (EPERM: it runs, as someone
// else). A reused id reads as alive, which only keeps a stale file longer.
bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the temporary files that killed saves of `file` left behind: those
// whose writer is gone and whose lock nobody holds. The process id answers
// for writers of this system's process table; the lock, which the system
// drops with its holder, for a writer whose id means nothing here (another
// container sharing the folder). The name is checked to be the file locked
// before it is removed, so a writer that renamed its file meanwhile loses
// nothing. Whatever cannot be read or removed stays: it is not this save's
// business.
void remove_stale_temporaries(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const std::string prefix = temporary_prefix(file);
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        const std::optional<pid_t> writer = writer_of(path.filename().string(), prefix);
        if (!writer || !gone(*writer)) continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
}

// Creates and locks the temporary file of a save of `file`; -1 with errno
// when it cannot. A cleaner that does not know this process may take the
// lock first, in the moment between the two, and remove the file: then the
// lock is had on a file with no name, and another is made.
int create_temporary(const std::filesystem::path& file, std::string& temporary) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        temporary = file.string() + std::string(kTemporary) + std::to_string(::getpid()) + ".XXXXXX";
        const int fd = ::mkstemp(temporary.data());
        if (fd < 0) return -1;
        // Waits only while such a cleaner looks at it. Without locks (a file
        // system that has none) the process id alone answers for the file.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_nlink > 0) return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Replaces `file` with `content` so that, whatever happens, `file` is either
// its old whole self or the new one: a temporary file in the same folder (so
// the rename stays within one file system), flushed to the disk, renamed
// over `file`, then the folder flushed so the rename itself survives a power
// cut. Returns why it failed, or nothing. A failed save removes its
// temporary file; those of killed saves are removed by the next one.
std::string replace_file(const std::filesystem::path& file, const std::string& content) {
    remove_stale_temporaries(file);
    std::string temporary;
    const int fd = create_temporary(file, temporary);
    if (fd < 0) return why("cannot create a temporary file beside it");
    const std::string shown = std::filesystem::path(temporary).filename().string();
    std::string error;
    // Keep the stored file's permissions; a new one is readable by all
    // (mkstemp makes the temporary file private).
    struct stat st {};
    const mode_t mode = ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) error = why("cannot set the permissions of " + shown);
    for (std::size_t done = 0; error.empty() && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            error = why("cannot write " + shown);
        else
            done += static_cast<std::size_t>(n);
    }
    if (error.empty() && ::fsync(fd) != 0) error = why("cannot flush " + shown + " to the disk");
    // Renamed and removed while still locked, so that a cleaner never finds
    // it unlocked under its name while it is being written.
    if (error.empty() && ::rename(temporary.c_str(), file.c_str()) != 0)
        error = why("cannot rename " + shown + " over it");
    if (!error.empty()) ::unlink(temporary.c_str());
    // fsync has written everything out: closing has nothing left to fail on.
    ::close(fd);
    if (!error.empty()) return error;
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return why("cannot open the folder to flush it");
    // Some file systems cannot flush a folder (EINVAL): the rename stands as
    // well as they allow.
    if (::fsync(dir) != 0 && errno != EINVAL) error = why("cannot flush the folder");
    ::close(dir);
    return error;
}

std::string text_of(const std::map<std::string, int, std::less<>>& values) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [k, v] : values)
        j[k] = v;
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

// Moves an unreadable stored file out of the way under a name no earlier
// one has taken, so what it held can still be looked at and the next save
// does not overwrite it. Returns the new name, or why it stayed.
std::string keep_aside(const std::filesystem::path& file, bool& kept) {
    std::filesystem::path aside = file.string() + ".corrupt";
    for (int n = 2; std::filesystem::exists(aside); ++n)
        aside = file.string() + ".corrupt." + std::to_string(n);
    kept = ::rename(file.c_str(), aside.c_str()) == 0;
    return kept ? aside.filename().string() : why("cannot keep it aside as " + aside.filename().string());
}

} // namespace

void SettingsStore::attach_file(std::filesystem::path path) {
    file_ = std::move(path);
    const std::string name = file_->string();
    std::string text;
    if (const std::error_code e = read_whole_file(name, text)) {
        if (e == std::errc::no_such_file_or_directory) return; // first run: nothing stored yet
        throw InputError(name + ": cannot read the stored settings: " + e.message());
    }
    // A file that cannot be read whole is kept aside and the game starts
    // from its defaults, rather than failing on every start.
    const auto set_aside = [&] {
        bool kept = false;
        const std::string outcome = keep_aside(*file_, kept);
        return kept ? "; the file is kept aside as " + outcome : "; " + outcome;
    };
    std::optional<JsonText> doc;
    try {
        doc.emplace(std::move(text), name);
    } catch (const InputError& e) {
        report("log", std::string(e.what()) + "; the stored settings are ignored" + set_aside());
        return;
    }
    if (!doc->root().is_object()) {
        report("log",
               doc->message("", "expected an object of integers") + "; the stored settings are ignored" + set_aside());
        return;
    }
    constexpr std::int64_t kLow = std::numeric_limits<int>::min(), kHigh = std::numeric_limits<int>::max();
    // Each position costs a reading of the file: a file of countless bad
    // values gets a line for each of the first few and one for the rest.
    constexpr std::size_t kShownValues = 20;
    std::size_t ignored = 0;
    std::map<std::string, int, std::less<>> read;
    for (const auto& [key, value] : doc->root().items()) {
        if (const auto i = integer_in(value, kLow, kHigh))
            read[key] = static_cast<int>(*i);
        else if (++ignored <= kShownValues)
            report("log",
                   doc->message(child("", key), expected_integer(kLow, kHigh)) + "; the stored value is ignored");
    }
    if (ignored > kShownValues)
        report("log", name + ": " + std::to_string(ignored - kShownValues) +
                          " more stored values are ignored: " + expected_integer(kLow, kHigh));
    for (const auto& [key, value] : read)
        values_[key] = value;
    if (ignored == 0) return;
    // The readable values are stored again at once, so a crash before the
    // game's next save loses none of them.
    std::string outcome = set_aside();
    if (const std::string error = replace_file(*file_, text_of(read)); !error.empty())
        outcome += "; cannot store the readable values again: " + error;
    report("log", name + ": " + std::to_string(ignored) + " stored values are ignored" + outcome);
}

int SettingsStore::get_int(std::string_view key, int default_value) {
    auto it = values_.find(key);
    return it == values_.end() ? default_value : it->second;
}

void SettingsStore::set_int(std::string_view key, int value) {
    values_[std::string(key)] = value;
    report("setting", std::string(key) + "=" + std::to_string(value));
}

void SettingsStore::save() {
    report("save", "");
    if (!file_) return;
    if (const std::string error = replace_file(*file_, text_of(values_)); !error.empty())
        report("log", "save failed: " + file_->string() + ": " + error);
}

std::optional<int> SettingsStore::value(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void SettingsStore::report(std::string_view what, const std::string& details) const {
    if (observer_) observer_(what, details);
}

} // namespace adrelay::sim
