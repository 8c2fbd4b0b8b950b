/*
 * Collects lines in memory, echoing them to a stream if one is set, and formats texts and numbers
 * for them. One mutex guards the stream and the list together, so both get the lines in the same
 * order.
 */
#include "platform/sim/Transcript.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace quorvel::sim {

void Transcript::Line(std::string line) {
    const std::lock_guard lock(mutex_);
    if (out_ != nullptr) *out_ << line << '\n';
    lines_.push_back(std::move(line));
}

Transcript::Transcript(Transcript&& other) noexcept {
    const std::lock_guard lock(other.mutex_);
    out_ = other.out_;
    lines_ = std::move(other.lines_);
    other.lines_.clear();
}

Transcript& Transcript::operator=(Transcript&& other) noexcept {
    if (this == &other) return *this;
    std::vector<std::string> lines;
    std::ostream* out = nullptr;
    {
        // The two locks are taken one after the other, never together, so two objects being
        // assigned to each other from two threads cannot deadlock.
        const std::lock_guard lock(other.mutex_);
        out = other.out_;
        lines = std::move(other.lines_);
        other.lines_.clear();
    }
    const std::lock_guard lock(mutex_);
    out_ = out;
    lines_ = std::move(lines);
    return *this;
}

void Transcript::clear() {
    const std::lock_guard lock(mutex_);
    lines_.clear();
}

std::string Transcript::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '|': out += "\\|"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Transcript::Number(double value) {
    if (!std::isfinite(value)) return "0";
    const double hundredths = std::round(value * 100.0);
    char buf[64];
    if (std::fmod(hundredths, 100.0) == 0.0) {
        std::snprintf(buf, sizeof buf, "%.0f", hundredths / 100.0);
    } else {
        std::snprintf(buf, sizeof buf, "%.2f", hundredths / 100.0);
        // Up to 2 decimals: 812.50 -> 812.5.
        std::string s(buf);
        // One zero is the most there can be: a value ending in .00 is whole and took the other
        // branch.
        if (s.back() == '0') s.pop_back();
        return s;
    }
    std::string s(buf);
    // A small negative such as -0.001 rounds to minus zero, which prints as "-0".
    return s == "-0" ? "0" : s;
}

}  // namespace quorvel::sim
