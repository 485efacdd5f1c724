/*
 * Gathers a trace event in memory and writes it as one line when its builder is destroyed.
 * Trace::Event gives the builder a null trace while no file is open, which turns its calls into
 * no-ops, so callers need not test for tracing.
 */
#include "platform/trace.h"

#include "platform/host/cp932.h"

namespace tavro::platform {

TraceEvent::TraceEvent(Trace* trace, std::string_view ev) : trace_(trace) {
    if (!trace_) return;
    line_ = "{\"t\":" + std::to_string(trace_->Now()) + ",\"ev\":";
    AppendJsonString(line_, ev);
}

// The object is closed and written here, so the Trace must outlive its events.
TraceEvent::~TraceEvent() {
    if (!trace_) return;
    line_ += "}\n";
    trace_->WriteLine(line_);
}

TraceEvent& TraceEvent::Text(std::string_view key, std::string_view cp932) {
    // Testing first spares the conversion when tracing is off.
    if (trace_) Utf8(key, host::Cp932ToUtf8(cp932));
    return *this;
}

TraceEvent& TraceEvent::Utf8(std::string_view key, std::string_view utf8) {
    if (!trace_) return *this;
    line_ += ',';
    AppendJsonString(line_, key);
    line_ += ':';
    AppendJsonString(line_, utf8);
    return *this;
}

TraceEvent& TraceEvent::Int(std::string_view key, int64_t value) {
    return Raw(key, std::to_string(value));
}

TraceEvent& TraceEvent::Bool(std::string_view key, bool value) {
    return Raw(key, value ? "true" : "false");
}

// The value is neither escaped nor checked, so the caller must pass valid JSON; the key is
// escaped.
TraceEvent& TraceEvent::Raw(std::string_view key, std::string_view json) {
    if (!trace_) return *this;
    line_ += ',';
    AppendJsonString(line_, key);
    line_ += ':';
    line_ += json;
    return *this;
}

Trace::~Trace() {
    if (file_) std::fclose(file_);
}

bool Trace::Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

// `file_` must be open; Event ensures this by passing a null trace otherwise.
void Trace::WriteLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), file_);
    // Lines reach the file at once, so that a trace is complete however the program ends.
    std::fflush(file_);
}

}  // namespace tavro::platform
