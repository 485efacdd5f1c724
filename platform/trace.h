#pragma once

// The trace: one JSON object a line, each with the engine time `t` and the event name `ev`.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "platform/host/json.h"

namespace tavro::platform {

class Trace;

// Builds one trace line; written when the builder goes out of scope.
class TraceEvent {
  public:
    TraceEvent(Trace* trace, std::string_view ev);
    ~TraceEvent();
    TraceEvent(const TraceEvent&) = delete;
    TraceEvent& operator=(const TraceEvent&) = delete;

    // A text in the system code page; shown as UTF-8, unconvertible bytes as U+FFFD.
    TraceEvent& Text(std::string_view key, std::string_view cp932);
    // A text that is UTF-8 already (file names on this host).
    TraceEvent& Utf8(std::string_view key, std::string_view utf8);
    TraceEvent& Int(std::string_view key, int64_t value);
    TraceEvent& Bool(std::string_view key, bool value);
    // A value written as it stands (an array, null).
    TraceEvent& Raw(std::string_view key, std::string_view json);

  private:
    Trace* trace_;
    std::string line_;
};

class Trace {
  public:
    Trace() = default;
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // Returns false when the file cannot be created.
    bool Open(const std::string& path);
    bool enabled() const { return file_ != nullptr; }
    void SetClock(std::function<uint32_t()> clock) { clock_ = std::move(clock); }

    TraceEvent Event(std::string_view ev) { return TraceEvent(enabled() ? this : nullptr, ev); }

  private:
    friend class TraceEvent;
    void WriteLine(const std::string& line);
    uint32_t Now() const { return clock_ ? clock_() : 0; }

    std::FILE* file_ = nullptr;
    std::function<uint32_t()> clock_;
};

using host::AppendJsonString;

}  // namespace tavro::platform
