#pragma once

namespace adrelay::platform {

// Memory that outlives whatever session a thread is running: the process's
// own tables (the name table, which every world reads). A host may serve a
// session's allocations from an arena it drops when the session ends (the
// simulator does, through the process's allocation functions); while a
// ProcessWideMemory scope is open on a thread, it serves that thread from the
// heap instead. Scopes nest.
class ProcessWideMemory {
public:
    ProcessWideMemory() noexcept { ++depth_; }
    ~ProcessWideMemory() { --depth_; }
    ProcessWideMemory(const ProcessWideMemory&) = delete;
    ProcessWideMemory& operator=(const ProcessWideMemory&) = delete;

    // Whether a scope is open on this thread.
    [[nodiscard]] static bool open() noexcept { return depth_ != 0; }

private:
    static inline thread_local int depth_ = 0;
};

} // namespace adrelay::platform
